// Pictures of the screens a player reaches: the start screen, the HUD with a combo label,
// the settings panel, the level-up panel and the end screen.
#include "screen_shots.h"
#include "game_fixture.h"
#include "ui/InGame.h"
#include "ui/SettingsUi.h"

namespace {

constexpr int kUnit = 3;
constexpr int kSquare2 = 5;
constexpr int kSquare3 = 6;

using ScreenShots = ShotsOf<GameFixture>;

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

TEST_F(ScreenShots, TheStartScreen) {
    engine.StepFrames(30);
    eng::DrawList list = Shoot("start_screen");
    EXPECT_TRUE(Shows(list, "KEYS TO OPEN THE CHEST")) << "the key count says what it counts";
}

TEST_F(ScreenShots, TheSettingsPanelInARound) {
    StartRound();
    GameManager::set_IsVibration(false);
    player->Click(*ui().inGamePanel()->FindChild("SettingsButton"));
    app::PlayOut(engine, *player);
    engine.StepFrames(10);
    eng::DrawList list = Shoot("settings");
    EXPECT_TRUE(Shows(list, "Vibration"));
    EXPECT_TRUE(Shows(list, "Sound"));
    EXPECT_TRUE(Shows(list, "ON"));
    EXPECT_TRUE(Shows(list, "OFF"));
    EXPECT_TRUE(ui().settingsUi->homeButton->activeSelf());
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
    SetBoard(Checkerboard());
    StartRound();
    DealSquares();
    board().FetchIfCanPlaceInBlocks();
    ASSERT_TRUE(StepUntil([&] { return ui().endPanel()->activeSelf(); }, 600));
    engine.StepFrames(90);
    eng::DrawList list = Shoot("end_screen");
    EXPECT_TRUE(ui().endPanel()->activeSelf());
    EXPECT_TRUE(Shows(list, "SCORE"));
    EXPECT_TRUE(Shows(list, std::to_string(GameManager::Score())));
    EXPECT_TRUE(Shows(list, "points to the next reward"));
}

}  // namespace
