// The window's cheap frames look exactly like frames drawn whole. A renderer with its
// caching (unchanged frames skipped, the cached picture of the frame, exact-size sprite
// copies) draws the real scene frame after frame while another draws the same lists whole,
// the slow way; their pixels must be equal in every frame: on the start screen, while a
// piece is dragged over the board and dropped to clear a line (sparkles, the score counting
// up), with a panel fading in, and in a letterboxed output. What an opaque item hides is not
// drawn at all, and only what it hides.
#include <cstring>

#include "game_fixture.h"
#include "platform/DrawList.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "sdl_test_util.h"

namespace {

class Output {
  public:
    Output(int w, int h, bool caching)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
          renderer_(SDL_CreateSoftwareRenderer(surface_.get())),
          drawing_(renderer_.get(), sdl::FontFinder().Find()) {
        drawing_.SetOutputSize(w, h);
        drawing_.SetCaching(caching);
    }
    sdl::SdlRenderer& drawing() { return drawing_; }
    SDL_Surface* pixels() { return surface_.get(); }

  private:
    sdl::SurfacePtr surface_;
    sdl::RendererPtr renderer_;
    sdl::SdlRenderer drawing_;
};

class CachedDrawing : public GameFixture {
  protected:
    sdl::SdlSystem system{0};

    void SetUp() override {
        ASSERT_TRUE(system.ok()) << system.error();
        GameFixture::SetUp();
    }

    // Steps `frames` frames drawn by the caching renderer and compares each with the same
    // list drawn whole; the first must show the scene, not just the background.
    void Compare(Output& cached, Output& whole, int frames, const char* what) {
        engine.SetRenderer(&cached.drawing());
        for (int f = 0; f < frames; ++f) {
            engine.Step(kStep);
            whole.drawing().Draw(engine.lastDrawList());
            ASSERT_TRUE(SamePixels(cached.pixels(), whole.pixels()))
                << what << ", frame " << f << ": " << Difference(cached.pixels(), whole.pixels());
            if (f == 0) ExpectTheScene(whole, what);
        }
        engine.SetRenderer(nullptr);
    }

    // At least a tenth of the picture differs from the background drawn alone.
    void ExpectTheScene(Output& drawn, const char* what) {
        SDL_Surface* shown = drawn.pixels();
        Output background(shown->w, shown->h, false);
        background.drawing().Draw(eng::DrawList{});
        int differing = 0;
        for (int y = 0; y < shown->h; y += 2) {
            for (int x = 0; x < shown->w; x += 2) {
                differing +=
                    sdltest::At(shown, x, y).DistanceTo(sdltest::At(background.pixels(), x, y)) >
                    30;
            }
        }
        EXPECT_GT(differing * 4, shown->w * shown->h / 10) << what << ": only the background";
    }

  public:
    static bool SamePixels(SDL_Surface* a, SDL_Surface* b) {
        if (a->w != b->w || a->h != b->h) return false;
        for (int y = 0; y < a->h; ++y) {
            const auto* ra = static_cast<const Uint8*>(a->pixels) + y * a->pitch;
            const auto* rb = static_cast<const Uint8*>(b->pixels) + y * b->pitch;
            if (std::memcmp(ra, rb, static_cast<size_t>(a->w) * 4) != 0) return false;
        }
        return true;
    }

    static std::string Difference(SDL_Surface* a, SDL_Surface* b) {
        int count = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < a->h; ++y) {
            for (int x = 0; x < a->w; ++x) {
                sdltest::Pixel pa = sdltest::At(a, x, y), pb = sdltest::At(b, x, y);
                if (pa.DistanceTo(pb) == 0 && pa.a == pb.a) continue;
                if (count++ == 0) firstX = x, firstY = y;
            }
        }
        return std::to_string(count) + " pixels differ, the first at (" + std::to_string(firstX) +
               ", " + std::to_string(firstY) + ")";
    }
};

TEST_F(CachedDrawing, LooksLikeFramesDrawnWholeThroughARound) {
    Output cached(360, 640, true), whole(360, 640, false);
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 20, "start screen"));
    ASSERT_TRUE(StepUntil([&] { return startButtonReady(); }, 120));
    player->Click(*ui().startMenuUI->gameObject().FindChild("PlayButton"));
    engine.SetRenderer(&cached.drawing());
    app::PlayOut(engine, *player);
    ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(tray().shap1); }, 30));
    engine.SetRenderer(nullptr);
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 10, "the round's first deal"));

    // A row one unit short, and a single unit to fill it: the drop clears the row.
    SetBoard({"........", "........", "........", "........", "........", "........", "........",
              "#######."});
    GShap* unit = PutInTray(0, 0);
    ASSERT_NE(unit, nullptr);
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 3, "the board set up"));
    player->Drop(*unit, {7, 0});
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, app::Player::kDragFrames + 4, "the drag"));
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 90, "the clear and the score counting up"));
    EXPECT_GT(cached.drawing().framesPresented(), 0u);
}

TEST_F(CachedDrawing, LooksLikeFramesDrawnWholeAtTheCanvasOwnSize) {
    Output cached(1080, 1920, true), whole(1080, 1920, false);
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 2, "start screen, full size"));
}

TEST_F(CachedDrawing, LooksLikeFramesDrawnWholeWhileAPanelFadesInLetterboxed) {
    Output cached(500, 640, true), whole(500, 640, false);  // wider than the canvas
    StartRound();
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 10, "a round"));
    eng::Object* settings = engine.Find("SettingsButton");
    ASSERT_NE(settings, nullptr);
    player->Click(*settings);
    ASSERT_NO_FATAL_FAILURE(Compare(cached, whole, 60, "the settings panel opening"));
}

// An item over the whole canvas hides the backdrop (never painted then) and the items under it
// only when it overwrites every pixel: opaque, at full alpha, unturned, covering it all.
TEST(CachedDrawingCover, HidesWhatIsUnderAnOpaqueItemOnly) {
    sdl::SdlSystem system{0};
    ASSERT_TRUE(system.ok()) << system.error();
    const float w = art::CanvasMapping::kCanvasWidth, h = art::CanvasMapping::kCanvasHeight;
    const eng::Color blue = eng::Color::Rgb(26, 32, 58);
    struct Case {
        const char* what;
        std::string sprite;
        eng::Vec2 size;
        float alpha;
        float rotation;
        bool dimmed;
        bool hides;
    };
    const Case cases[] = {
        {"opaque over the canvas", "background", {w, h}, 1, 0, false, true},
        {"opaque and dimmed", "background", {w, h}, 1, 0, true, true},
        {"nearly opaque", "background", {w, h}, 0.99f, 0, false, false},
        {"turned a little", "background", {w, h}, 1, 0.5f, false, false},
        {"a column short", "background", {w - 8, h}, 1, 0, false, false},
        {"a sprite with clear corners", "button", {w, h}, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        Output cached(600, 960, true), whole(600, 960, false);  // half size, bars at the sides
        eng::DrawList list;
        eng::DrawItem under;
        under.sprite = "ring";
        under.center = {w / 2, h / 2};
        under.size = {w / 2, w / 2};
        under.color = eng::Color::Rgb(200, 60, 60);
        eng::DrawItem cover;
        cover.sprite = c.sprite;
        cover.center = {w / 2, h / 2};
        cover.size = c.size;
        cover.rotation = c.rotation;
        cover.dimmed = c.dimmed;
        cover.color = blue;
        cover.color.a = c.alpha;
        eng::DrawItem mover = under;
        mover.sprite = "circle";
        mover.size = {80, 80};
        mover.center = {200, 300};
        list.items = {under, cover, mover};
        for (std::uint64_t frame = 1; frame <= 3; ++frame) {
            list.revision = frame;
            list.items[2].center.x += 40;  // a small area drawn again over the kept picture
            cached.drawing().Present(list);
            whole.drawing().Draw(list);
            ASSERT_TRUE(CachedDrawing::SamePixels(cached.pixels(), whole.pixels()))
                << c.what << ", frame " << frame << ": "
                << CachedDrawing::Difference(cached.pixels(), whole.pixels());
        }
        EXPECT_EQ(cached.drawing().holdsSprite("backdrop"), !c.hides) << c.what;
        EXPECT_TRUE(whole.drawing().holdsSprite("backdrop")) << c.what;
    }
}

}  // namespace
