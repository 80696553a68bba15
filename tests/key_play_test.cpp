// Keyboard play around the whole round: the preview is the drag's, Escape puts the piece back
// before it opens the settings, drops and parkings that cannot be made leave the piece lifted,
// the pointer and whatever comes in front take over from the keys, turning is rotate mode's,
// the parked piece is picked and dropped from its slot, and the help line comes once.
#include "ads_fixture.h"
#include "key_play_fixture.h"
#include "piece_keys.h"

namespace {

using namespace pieces;
using eng::Command;

class Keys : public KeysOf<> {
  protected:
    // The pointer dragged onto cell `at` and held there, the piece's preview read, and the
    // piece let go over the tray (neither dropped nor parked), where it goes back to rest.
    Preview DraggedPreview(GShap& piece, eng::Vec2Int at) {
        HoldAt(piece, app::Player::ReleasePointFor(piece, at));
        const Preview shown = Shown(piece);
        const eng::Rect r = tray().gameObject().rect();
        const eng::Vec2 offBoard =
            tray().gameObject().TransformPoint({r.x + r.width * 0.1f, r.y, 0}).xy();
        engine.input().Move(offBoard);
        engine.Step(kStep);
        engine.input().Release(offBoard);
        EXPECT_TRUE(ComesToRest(piece));
        return shown;
    }

    std::size_t Moves() { return keeper().record().moves.size(); }
};

TEST_F(Keys, ThePreviewIsTheDragsAtTheSameCell) {
    struct Case {
        const char* what;
        int key;
        eng::Vec2Int at;
    };
    // The L completes the bottom row; the unit the last gaps of row 5 and of column 7; the bar
    // lies over filled cells; the square fits without completing anything.
    const Case cases[] = {{"a row completed", kL, {5, 0}},
                          {"a row and a column completed", kUnit, {7, 5}},
                          {"over filled cells", kBar3, {1, 1}},
                          {"nothing completed", kSquare2, {3, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBoard({"#######.", "#######.", "#######.", ".......#", "..#....#", ".##....#",
                  "###....#", "#####..."});
        StartRound();
        GShap* piece = PutInTray(0, c.key);
        piece->startTurns = 0;
        engine.StepFrames(2);
        const Preview dragged = DraggedPreview(*piece, c.at);
        Press({Command::PickFirst});
        ASSERT_TRUE(ArrowTo(c.at));
        const Preview byKeys = Shown(*piece);
        EXPECT_EQ(byKeys, dragged) << "keys " << Describe(byKeys) << ", drag " << Describe(dragged);
        EXPECT_NE(byKeys.lit == 0, keeper().round().grid().Fits(RoundKeeper::ShapeOf(piece->matrix),
                                                                c.at.x, c.at.y));
        Press({Command::Back});
        EXPECT_TRUE(ComesToRest(*piece));
        EXPECT_EQ(Shown(*piece), Preview{}) << "the preview goes with the piece";
    }
}

TEST_F(Keys, EscapePutsTheLiftedPieceBackBeforeItOpensTheSettings) {
    StartRound();
    GShap* piece = tray().slot(1).get();
    const std::size_t moves = Moves();
    Press({Command::PickSecond});
    engine.StepFrames(10);
    ASSERT_EQ(keys().lifted(), piece);
    EXPECT_NEAR(piece->gameObject().localScale().x, 1, 1e-3f) << "full size over the board";
    Press({Command::Back});
    EXPECT_EQ(keys().lifted(), nullptr);
    EXPECT_TRUE(ComesToRest(*piece)) << "back in its slot";
    EXPECT_EQ(tray().slot(1).get(), piece);
    EXPECT_FALSE(ui().settingsPanel()->activeSelf());
    EXPECT_EQ(Moves(), moves) << "nothing happened to the round";
    Press({Command::Back});
    EXPECT_TRUE(ui().settingsPanel()->activeSelf()) << "nothing lifted: the round's own Back";
    Press({Command::PickSecond});
    EXPECT_EQ(keys().lifted(), nullptr) << "the settings are in front";
}

TEST_F(Keys, APickAndADropPlaceAPieceWhereItFitsNearestTheMiddle) {
    SetBoard({"........", "........", "........", "...##...", "...##...", "........", "........",
              "........"});
    StartRound();
    GShap* square = PutInTray(0, kSquare2);
    engine.StepFrames(2);
    Press({Command::PickFirst});
    ASSERT_EQ(keys().lifted(), square);
    // Distances from the middle in half cells: the middle itself is filled.
    const rules::Grid& grid = keeper().round().grid();
    const rules::Shape shape = RoundKeeper::ShapeOf(square->matrix);
    auto distance = [](eng::Vec2Int at) {
        return (2 * at.x + 2 - 8) * (2 * at.x + 2 - 8) + (2 * at.y + 2 - 8) * (2 * at.y + 2 - 8);
    };
    const eng::Vec2Int at = keys().at();
    ASSERT_TRUE(grid.Fits(shape, at.x, at.y));
    for (int x = 0; x <= 6; ++x) {
        for (int y = 0; y <= 6; ++y) {
            if (grid.Fits(shape, x, y)) {
                EXPECT_LE(distance(at), distance({x, y})) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(distance(at), 16);
    const int score = GameManager::Score();
    Press({Command::Drop});
    engine.StepFrames(2);
    EXPECT_EQ(GameManager::Score(), score + 4);
    EXPECT_TRUE(keeper().round().grid().Filled(at.x, at.y));
    EXPECT_TRUE(keeper().round().grid().Filled(at.x + 1, at.y + 1));
    EXPECT_EQ(keys().lifted(), nullptr);
}

TEST_F(Keys, WhatCannotBeDroppedStaysLiftedAndAPieceThatFitsNowhereCanBeParked) {
    // Four cells a third of the board apart: no 3 x 3 square fits, everything else does.
    SetBoard({"........", "........", "..#..#..", "........", "........", "..#..#..", "........",
              "........"});
    StartRound();
    GShap* unit = PutInTray(0, kUnit);
    GShap* square = PutInTray(1, kSquare3);
    engine.StepFrames(2);
    board().FetchIfCanPlaceInBlocks();
    engine.StepFrames(2);
    ASSERT_FALSE(square->_canPlace);
    ASSERT_TRUE(GameManager::GameStart());
    const std::size_t moves = Moves();
    Press({Command::PickSecond, Command::Drop});
    EXPECT_EQ(keys().lifted(), square) << "it fits nowhere";
    EXPECT_EQ(Shown(*square), Preview{}) << "and shows no preview, as when dragged";
    EXPECT_EQ(Moves(), moves);
    Press({Command::Park});
    EXPECT_EQ(storage().shap.get(), square);
    EXPECT_TRUE(keeper().round().parked().has_value());
    EXPECT_TRUE(ComesToRest(*square));

    // The unit over a filled cell: the drop waits; one cell up, it lands.
    Press({Command::PickFirst});
    ASSERT_EQ(keys().lifted(), unit);
    ASSERT_TRUE(ArrowTo({5, 5}));
    Press({Command::Drop});
    EXPECT_EQ(keys().lifted(), unit) << "a filled cell";
    const int score = GameManager::Score();
    Press({Command::Up, Command::Drop});
    engine.StepFrames(2);
    EXPECT_EQ(GameManager::Score(), score + 1);
    EXPECT_TRUE(keeper().round().grid().Filled(5, 6));

    // The slot holds the square: another piece is not parked there.
    GShap* other = PutInTray(2, kUnit);
    engine.StepFrames(2);
    Press({Command::PickThird, Command::Park});
    EXPECT_EQ(keys().lifted(), other);
    EXPECT_EQ(storage().shap.get(), square);
}

TEST_F(Keys, ThePointerTakesOverFromTheKeys) {
    StartRound();
    GShap* first = PutInTray(0, kUnit);
    GShap* second = PutInTray(1, kUnit);
    engine.StepFrames(2);
    Press({Command::PickFirst, Command::Up});
    ASSERT_EQ(keys().lifted(), first);
    player->Drop(*second, {0, 0});
    app::PlayOut(engine, *player);
    EXPECT_EQ(keys().lifted(), nullptr);
    EXPECT_TRUE(keeper().round().grid().Filled(0, 0)) << "the dragged piece is dropped";
    EXPECT_EQ(tray().slot(0).get(), first);
    EXPECT_TRUE(ComesToRest(*first));

    // A press elsewhere (the rotate button) puts it back too.
    Press({Command::PickFirst});
    ASSERT_EQ(keys().lifted(), first);
    player->Click(*ui().inGamePanel()->FindChild("RotateButton"));
    app::PlayOut(engine, *player);
    EXPECT_EQ(keys().lifted(), nullptr);
    EXPECT_TRUE(GameManager::ShapRotate());
}

TEST_F(Keys, RTurnsOnlyInRotateModeAndATurnedDropSpendsARotation) {
    StartRound();
    GShap* bar = PutInTray(0, kBar4);
    bar->startTurns = 0;
    engine.StepFrames(2);
    Press({Command::PickFirst, Command::Turn});
    EXPECT_EQ(bar->_currentRotation, 0) << "rotate mode is off";
    Press({Command::Back});
    player->Click(*ui().inGamePanel()->FindChild("RotateButton"));
    app::PlayOut(engine, *player);
    ASSERT_TRUE(GameManager::ShapRotate());
    const int rotations = GameManager::RotationsLeft();
    // At the right edge the upright bar stays on the board.
    Press({Command::PickFirst});
    Press(Command::Right, 8);
    ASSERT_EQ(keys().at(), (eng::Vec2Int{4, keys().at().y}));
    Press({Command::Turn});
    EXPECT_EQ(bar->_currentRotation, 1);
    ASSERT_EQ(bar->matrix.cols(), 1);
    const eng::Vec2Int at = keys().at();
    EXPECT_EQ(at.x, 5) << "turned about its middle";
    EXPECT_TRUE(at.y >= 0 && at.y + 4 <= 8);
    Press({Command::Drop});
    engine.StepFrames(2);
    for (int j = at.y; j < at.y + 4; ++j) EXPECT_TRUE(keeper().round().grid().Filled(at.x, j));
    EXPECT_EQ(GameManager::RotationsLeft(), rotations - 1);
}

// T is the rotate button's key: the same switch, the same rule when no rotation is left, and
// a lifted piece goes back first (switching the mode off turns every piece back).
TEST_F(Keys, TSwitchesRotateModeAsItsButtonDoes) {
    StartRound();
    GShap* bar = PutInTray(0, kBar4);
    bar->startTurns = 0;
    engine.StepFrames(2);
    auto* button = ui().inGamePanel()->FindChild("RotateButton")->GetBehaviour<eng::Button>();
    ASSERT_FALSE(GameManager::ShapRotate());
    Press({Command::PickFirst, Command::RotateMode});
    EXPECT_TRUE(GameManager::ShapRotate());
    EXPECT_FALSE(bar->liftedByKeys()) << "put back";
    Press({Command::PickFirst, Command::Turn});
    EXPECT_EQ(bar->_currentRotation, 1) << "R turns it now";
    Press({Command::RotateMode});
    EXPECT_FALSE(GameManager::ShapRotate());
    EXPECT_EQ(bar->_currentRotation, 0) << "turned back as the mode goes off";
    // With no rotation left the key does what a tap on the button does.
    GameManager::set_RotationsLeft(0);
    player->Click(button->gameObject());
    app::PlayOut(engine, *player);
    const bool byTap = GameManager::ShapRotate();
    if (byTap) Press({Command::RotateMode});  // off again, by the key
    ASSERT_FALSE(GameManager::ShapRotate());
    Press({Command::RotateMode});
    EXPECT_EQ(GameManager::ShapRotate(), byTap);
}

TEST_F(Keys, TheParkedPieceIsPickedAndDroppedFromItsSlot) {
    StartRound();
    GShap* unit = PutInTray(0, kUnit);
    engine.StepFrames(2);
    Press({Command::PickFirst, Command::Park});
    ASSERT_EQ(storage().shap.get(), unit);
    const std::size_t moves = Moves();
    Press({Command::PickParked});
    EXPECT_EQ(keys().lifted(), unit);
    Press({Command::Back});
    EXPECT_EQ(storage().shap.get(), unit) << "still parked";
    EXPECT_TRUE(ComesToRest(*unit));
    EXPECT_EQ(Moves(), moves) << "never taken out of the slot";
    Press({Command::PickParked, Command::Drop});
    engine.StepFrames(2);
    EXPECT_EQ(storage().shap.get(), nullptr);
    ASSERT_EQ(Moves(), moves + 1);
    const rules::Move& last = keeper().record().moves.back().move;
    EXPECT_EQ(last.kind, rules::Move::Kind::Place);
    EXPECT_EQ(last.from, rules::Move::kParked);
}

// A piece dragged out of the slot and let go beside it rests there, the slot empty: S picks
// it as the parked one, and P parks it again.
TEST_F(Keys, APieceTakenOutOfTheSlotIsPickedAsTheParkedOne) {
    StartRound();
    GShap* unit = PutInTray(0, kUnit);
    engine.StepFrames(2);
    Press({Command::PickFirst, Command::Park});
    ASSERT_TRUE(ComesToRest(*unit));
    player->TakeOut(*unit);
    app::PlayOut(engine, *player);
    ASSERT_EQ(storage().shap.get(), nullptr);
    ASSERT_EQ(keeper().loose().size(), 1u);
    Press({Command::PickParked});
    EXPECT_EQ(keys().lifted(), unit);
    Press({Command::Park});
    EXPECT_EQ(storage().shap.get(), unit);
    EXPECT_TRUE(keeper().loose().empty());
    const rules::Move& last = keeper().record().moves.back().move;
    EXPECT_EQ(last.kind, rules::Move::Kind::Park);
    EXPECT_EQ(last.from, rules::Move::Loose(0));
}

TEST_F(Keys, ANoticeInFrontPutsTheLiftedPieceBackAndKeepsTheKeys) {
    StartRound();
    Press({Command::PickFirst});
    ASSERT_NE(keys().lifted(), nullptr);
    ui().congratsPanel()->SetActive(true);
    engine.Step(kStep);
    EXPECT_EQ(keys().lifted(), nullptr);
    Press({Command::PickFirst});
    EXPECT_EQ(keys().lifted(), nullptr);
    Press({Command::Back});
    EXPECT_FALSE(ui().congratsPanel()->activeSelf()) << "Back is the notice's";
    Press({Command::PickFirst});
    EXPECT_NE(keys().lifted(), nullptr);
}

TEST_F(Keys, TheHelpLineComesWithTheFirstKeyAndGoes) {
    StartRound();
    eng::Object& help = keys().helpLine->gameObject();
    EXPECT_FALSE(help.activeSelf());
    Press({Command::Left});
    EXPECT_TRUE(help.activeSelf());
    engine.StepSeconds(keys().helpSeconds + 0.1);
    EXPECT_FALSE(help.activeSelf());
    Press({Command::PickFirst});
    EXPECT_FALSE(help.activeSelf()) << "once a launch";
}

class KeysWithAds : public KeysOf<AdsFixture> {};

TEST_F(KeysWithAds, AnAdInFrontKeepsTheKeysFromTheRound) {
    WaitForNetworks();
    StartRound();
    ASSERT_TRUE(ShownNetwork().has_value());
    Press({Command::PickFirst});
    EXPECT_EQ(keys().lifted(), nullptr);
    EXPECT_FALSE(keys().helpLine->gameObject().activeSelf());
    CloseTopAd();
    Press({Command::PickFirst});
    EXPECT_NE(keys().lifted(), nullptr);
}

}  // namespace
