// Pictures of the screens a player reaches, drawn by the desktop renderer on an offscreen
// surface: the HUD with a combo label, the level-up panel and the end screen. Each is
// written as a PNG (into $BP_SHOTS_DIR when set, for looking at them), read back and
// checked to be a real picture of that screen.
#include <SDL_image.h>

#include <cstdlib>

#include "game_fixture.h"
#include "platform/DrawList.h"
#include "platform/sdl/CanvasMapping.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "sdl_test_util.h"
#include "ui/InGame.h"

namespace {

constexpr int kUnit = 3;
constexpr int kSquare2 = 5;
constexpr int kSquare3 = 6;

class ScreenShots : public GameFixture {
  protected:
    sdl::SdlSystem system{0};
    sdltest::ScratchDir scratch;

    std::string PathFor(const std::string& name) {
        const char* dir = std::getenv("BP_SHOTS_DIR");
        return dir ? std::string(dir) + "/" + name + ".png" : scratch / (name + ".png");
    }

    // Draws the next frame into a PNG and checks what was drawn; returns the frame's list.
    eng::DrawList Shoot(const std::string& name) {
        const int w = static_cast<int>(sdl::CanvasMapping::kCanvasWidth) / 2;
        const int h = static_cast<int>(sdl::CanvasMapping::kCanvasHeight) / 2;
        sdl::SurfacePtr surface(
            SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl::RendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
        EXPECT_TRUE(renderer) << SDL_GetError();
        if (!renderer) return {};
        sdl::SdlRenderer drawing(renderer.get(), sdl::FontFinder().Find());
        drawing.SetOutputSize(w, h);
        const std::string path = PathFor(name);
        drawing.RequestScreenshot(path);
        engine.SetRenderer(&drawing);
        engine.Step(kStep);
        engine.SetRenderer(nullptr);
        EXPECT_TRUE(drawing.screenshotWritten()) << path;
        ExpectAPicture(path);
        return engine.BuildDrawList();
    }

    void ExpectAPicture(const std::string& path) {
        sdl::SurfacePtr image(IMG_Load(path.c_str()));
        ASSERT_TRUE(image) << path << ": " << IMG_GetError();
        EXPECT_EQ(image->w * 16, image->h * 9);
        EXPECT_GT(sdltest::DistinctColours(image.get(), 5), 20u) << path;
    }

    static bool Shows(const eng::DrawList& list, const std::string& text) {
        for (const auto& item : list.items) {
            if (item.kind == eng::DrawItem::Kind::Text && item.text == text && item.color.a > 0.5f)
                return true;
        }
        return false;
    }
};

TEST_F(ScreenShots, TheHudInPlayWithAComboLabel) {
    // Two bottom rows wanting their first two cells, and a few units about the board.
    SetBoard({"........", "...##...", "..#..#..", "........", ".#....#.", "##....##", "..######",
              "..######"});
    StartRound();
    GShap* first = PutInTray(0, kUnit);
    engine.StepFrames(2);
    player->Drop(*first, {4, 4});
    app::PlayOut(engine, *player);
    GShap* square = PutInTray(1, kSquare2);
    PutInTray(0, kSquare3);
    engine.StepFrames(2);
    player->Drop(*square, {0, 0});
    app::PlayOut(engine, *player);
    engine.StepFrames(12);  // the labels have popped up, the sweep is under way
    eng::DrawList list = Shoot("hud_combo");
    EXPECT_TRUE(Shows(list, "Combo 2"));
    EXPECT_TRUE(ui().inGamePanel()->activeSelf());
}

TEST_F(ScreenShots, TheLevelUpPanel) {
    StartRound();
    InGame& hud = *ui().inGameUI;
    const int level = GameManager::Level();
    GameManager::firstPiecePlaced = false;
    GameManager::set_Score(GameManager::Score() + hud.LevelSize(level));
    ASSERT_TRUE(StepUntil([&] { return ui().congratsPanel()->activeSelf(); }, 4000));
    engine.StepFrames(40);
    eng::DrawList list = Shoot("level_up");
    EXPECT_TRUE(ui().congratsPanel()->activeSelf());
    EXPECT_TRUE(Shows(list, "LEVEL UP!"));
}

TEST_F(ScreenShots, TheEndScreen) {
    SetBoard({"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.",
              ".#.#.#.#"});
    StartRound();
    PutInTray(0, kSquare2);
    PutInTray(1, kSquare3);
    PutInTray(2, kSquare2);
    board().FetchIfCanPlaceInBlocks();
    ASSERT_TRUE(StepUntil([&] { return ui().endPanel()->activeSelf(); }, 600));
    engine.StepFrames(90);
    eng::DrawList list = Shoot("end_screen");
    EXPECT_TRUE(ui().endPanel()->activeSelf());
    EXPECT_TRUE(Shows(list, "SCORE"));
    EXPECT_TRUE(Shows(list, std::to_string(GameManager::Score())));
}

}  // namespace
