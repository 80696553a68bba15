/*
 * Plays single tray pieces through taps, drags and drops and checks the turn, the rotation count
 * and the board that result. Each test starts a round, swaps a known piece into the tray and steps
 * two frames before touching it. Whole gestures go through the player helper, with PlayOut running
 * the engine until they are done; where the state during a press or drag matters, the test feeds
 * raw pointer input frame by frame instead.
 */
#include "game_fixture.h"

#include "ui/InGame.h"

namespace {

// These keys repeat values from tests/piece_keys.h and follow the catalogue's order, so reordering
// the catalogue means changing both places.
constexpr int kBar3 = 1;
constexpr int kUnit = 3;
constexpr int kSquare2 = 5;
constexpr int kSquare3 = 6;

using Pieces = GameFixture;

TEST_F(Pieces, ATapInRotateModeTurnsAndOnlyAPlacedTurnCostsARotation) {
    StartRound();
    GShap* bar = PutInTray(0, kBar3);
    engine.StepFrames(2);
    ui().Rotation();
    ASSERT_TRUE(GameManager::ShapRotate());
    // A quarter turn swaps rows and columns, so the old column count must come back as the new row
    // count.
    int colsBefore = bar->matrix.cols();
    player->Tap(*bar);
    app::PlayOut(engine, *player);
    EXPECT_EQ(bar->matrix.rows(), colsBefore) << "turned a quarter";
    EXPECT_EQ(bar->_currentRotation, 1);
    EXPECT_EQ(GameManager::RotationsLeft(), 4) << "turning itself is free";

    player->Drop(*bar, {0, 0});
    app::PlayOut(engine, *player);
    EXPECT_EQ(OccupiedCells(), 3);
    EXPECT_EQ(GameManager::RotationsLeft(), 3);
}

// Two taps bring the bar from 0 to 1 and back to 0, so the drop finds it as dealt and all 4
// rotations remain.
TEST_F(Pieces, AFullCircleCostsNothing) {
    StartRound();
    GShap* bar = PutInTray(0, kBar3);
    engine.StepFrames(2);
    ui().Rotation();
    for (int k = 0; k < 2; ++k) {
        player->Tap(*bar);
        app::PlayOut(engine, *player);
    }
    EXPECT_EQ(bar->_currentRotation, 0);
    player->Drop(*bar, {2, 2});
    app::PlayOut(engine, *player);
    EXPECT_EQ(OccupiedCells(), 3);
    EXPECT_EQ(GameManager::RotationsLeft(), 4);
}

TEST_F(Pieces, APressOfAFifthOfASecondDoesNotTurn) {
    StartRound();
    GShap* bar = PutInTray(0, kBar3);
    engine.StepFrames(2);
    ui().Rotation();
    eng::Vec2 at = bar->gameObject().position().xy();
    engine.input().Press(at);
    engine.StepFrames(13);  // 0.2167 s held
    engine.input().Release(at);
    engine.StepFrames(2);
    EXPECT_EQ(bar->_currentRotation, 0);
}

TEST_F(Pieces, SwitchingRotateModeOffTurnsPiecesBack) {
    StartRound();
    GShap* bar = PutInTray(0, kBar3);
    engine.StepFrames(2);
    Int2dArray start = bar->matrix.Clone();
    ui().Rotation();
    player->Tap(*bar);
    app::PlayOut(engine, *player);
    // Without this check the later comparison with start would also pass if the tap had turned
    // nothing.
    ASSERT_FALSE(bar->matrix == start);
    ui().Rotation();
    EXPECT_FALSE(GameManager::ShapRotate());
    EXPECT_TRUE(bar->matrix == start);
    EXPECT_EQ(bar->_currentRotation, 0);
}

TEST_F(Pieces, ADropPastTheEdgeIsMovedInside) {
    StartRound();
    GShap* square = PutInTray(0, kSquare3);
    engine.StepFrames(2);
    // Aimed with its first unit on (6, 6), the 3x3 piece would stick out; it lands at (5, 5).
    player->Drop(*square, {6, 6});
    app::PlayOut(engine, *player);
    const Int2dArray& m = board().blockPrincipal->matrix;
    EXPECT_EQ(m(7, 7), 1);
    EXPECT_EQ(m(5, 5), 1);
    EXPECT_EQ(OccupiedCells(), 9);
}

// On a checkerboard the cells beside a free one are taken, so no 2x2 square fits anywhere.
TEST_F(Pieces, APieceThatFitsNowhereShowsNoPreviewButCanBeParked) {
    SetBoard(Checkerboard());
    StartRound();
    GShap* big = PutInTray(0, kSquare2);
    PutInTray(1, kUnit);
    PutInTray(2, kUnit);
    board().FetchIfCanPlaceInBlocks();
    engine.StepFrames(2);
    ASSERT_FALSE(big->_canPlace);
    eng::Vec2 from = big->gameObject().position().xy();
    eng::Vec2 over = app::Player::ReleasePointFor(*big, {1, 1});
    engine.input().Press(from);
    engine.Step(kStep);
    engine.input().Move((from + over) * 0.5f);
    engine.Step(kStep);
    engine.input().Move(over);
    engine.Step(kStep);
    int selected = 0;
    for (int p = 0; p < board().cells.length(); ++p)
        selected += board().cells[p]->selected() ? 1 : 0;
    EXPECT_EQ(selected, 0);
    engine.input().Release(over);
    engine.StepFrames(2);
    // Still the checkerboard's own half of the 64 cells; a drop would have added 4.
    EXPECT_EQ(OccupiedCells(), 32) << "not dropped";
    player->Park(*big);
    app::PlayOut(engine, *player);
    EXPECT_EQ(storage().shap.get(), big);
}

TEST_F(Pieces, DraggingOverAFreeSpotPreviewsItsCellsAndLines) {
    // The last string is row 0, with columns 6 and 7 free for the square's lower half.
    SetBoard({"........", "........", "........", "........", "........", "........", "........",
              "######.."});
    StartRound();
    GShap* square = PutInTray(0, kSquare2);
    engine.StepFrames(2);
    eng::Vec2 from = square->gameObject().position().xy();
    eng::Vec2 over = app::Player::ReleasePointFor(*square, {6, 0});
    engine.input().Press(from);
    engine.Step(kStep);
    engine.input().Move(over);
    engine.Step(kStep);
    int selected = 0;
    for (int p = 0; p < board().cells.length(); ++p)
        selected += board().cells[p]->selected() ? 1 : 0;
    EXPECT_EQ(selected, 4);
    int high = 0;
    // Empty cells have no unit, hence the null check; the row's 6 standing units are the ones
    // expected to light up.
    for (auto& u : board().blockPrincipal->gUnits()) {
        if (u && u->GetBehaviour<eng::Image>()->sprite == "unit_high") ++high;
    }
    EXPECT_EQ(high, 6) << "the row the drop completes lights up";
    engine.input().Release(over);
    engine.StepFrames(2);
    // 6 units plus 4 dropped make 10, and the full row takes 8 away.
    EXPECT_EQ(OccupiedCells(), 2) << "row 0 cleared, the square's top half stays";
}

}  // namespace
