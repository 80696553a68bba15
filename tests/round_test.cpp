/*
 * Plays rounds in the scene and checks what the matrix, tray, parking slot, score, log and panels
 * hold afterwards. Most tests start the round, put known pieces in the tray, then drop them by
 * pointer input and play the gesture out, or call PlaceInBlock directly to see one drop's effect
 * at once. A prepared board has to be set before StartRound. Its rows are written from the top
 * down while cells count from the lower left, so the last string is row 0. Time moves on only as a
 * test steps the engine.
 */
#include "game_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/Haptics.h"

namespace {

// Piece keys for PutInTray, which the tests also call with -1 to leave a slot empty.
constexpr int kUnit = 3;
constexpr int kSquare2 = 5;
constexpr int kSquare3 = 6;

using Round = GameFixture;

// Sixty frames without the signal must leave the round waiting: its first phase is logged once,
// not once a frame.
TEST_F(Round, StartsOnlyOnThePlaySignalAndLogsEachPhase) {
    engine.StepFrames(60);
    EXPECT_EQ(engine.log().Count("Star Round"), 1);
    EXPECT_FALSE(engine.log().Contains("Playing Round"));
    EXPECT_FALSE(tray().shap1) << "nothing is dealt behind the start screen";

    StartRound();
    EXPECT_TRUE(GameManager::GameStart());
    EXPECT_TRUE(engine.log().Contains("Playing Round"));
    EXPECT_TRUE(engine.log().Contains("ScoreAfterReset : 0"));
    EXPECT_TRUE(tray().shap1 && tray().shap2 && tray().shap3);
    EXPECT_TRUE(ui().inGamePanel()->activeSelf());
    EXPECT_FALSE(ui().startPanel()->activeSelf());
}

TEST_F(Round, ADraggedPieceLandsOnTheChosenCell) {
    StartRound();
    GShap* piece = PutInTray(0, kSquare2);
    engine.StepFrames(2);
    player->Drop(*piece, {3, 5});
    app::PlayOut(engine, *player);

    // The square's lower left cell goes to (3, 5), so it covers columns 3 and 4 and rows 5 and 6.
    // All 64 cells are compared, so a stray unit elsewhere fails too.
    const Int2dArray& m = board().blockPrincipal->matrix;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            bool inside = (i == 3 || i == 4) && (j == 5 || j == 6);
            EXPECT_EQ(m(i, j), inside ? 1 : 0) << i << "," << j;
        }
    }
    EXPECT_EQ(BoardUnits(), 4);
    bool logged = false;
    // With position 0, rfind can match at the start of the text alone, which makes this a prefix
    // test.
    for (const auto& e : engine.log().entries()) logged |= e.text.rfind("Adhesion with ", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_FALSE(tray().shap1) << "the placed piece is gone from its slot";
    EXPECT_EQ(GameManager::Score(), 4);
}

TEST_F(Round, ScoresUnitsThenTenPerLineRowsAndColumnsTogether) {
    // Column 0 and row 0 full except their shared corner: one unit completes both.
    SetBoard({"#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......",
              ".#######"});
    StartRound();
    ASSERT_EQ(OccupiedCells(), 14);
    int before = GameManager::Score();
    GShap* piece = PutInTray(0, kUnit);
    engine.StepFrames(2);
    int comboBefore = GameManager::ScoreCombo();
    // No frame is stepped between this call and the checks, so they see 1 for the unit and 10 for
    // each of two lines, without the doubling that the rules model gives a drop of 21 points.
    board().PlaceInBlock(*piece, 0, 0, false);
    EXPECT_EQ(GameManager::Score() - before, 1 + 20);
    EXPECT_EQ(GameManager::ScoreCombo() - comboBefore, 21) << "every write feeds the combo";
    EXPECT_EQ(OccupiedCells(), 0);
    EXPECT_EQ(engine.haptics().pulses(), 0) << "two lines are not enough for a pulse";
}

TEST_F(Round, ThreeLinesAtOnceGiveOnePulse) {
    SetBoard({"##......", "##......", "##......", "##......", "##......", "##......", "..######",
              "..######"});
    StartRound();
    GShap* piece = PutInTray(0, kSquare2);
    engine.StepFrames(2);
    // The square completes rows 0 and 1 and columns 0 and 1 in one call, and still one pulse is
    // counted.
    board().PlaceInBlock(*piece, 0, 0, false);
    EXPECT_EQ(engine.haptics().pulses(), 1);
}

TEST_F(Round, AClearedRowSweepsOneEffectEvery40Milliseconds) {
    SetBoard({"........", "........", "........", "........", "........", "........", "........",
              "#######."});
    StartRound();
    GShap* piece = PutInTray(0, kUnit);
    engine.StepFrames(2);
    board().PlaceInBlock(*piece, 7, 0, false);
    EXPECT_EQ(CountObjects("vandrelDestroy"), 1) << "the first effect comes with the clearing";
    EXPECT_EQ(OccupiedCells(), 0);
    // The first effect exists before any frame is stepped, so its time is entered by hand.
    std::vector<double> seen{engine.time().time};
    double start = engine.time().time;
    while (engine.time().time - start < 0.5) {
        int before = CountObjects("vandrelDestroy");
        engine.Step(kStep);
        // No effect expires within this half second, so a higher count means a new one. Two
        // effects in one frame would be entered as one, and the size check below would fail.
        if (CountObjects("vandrelDestroy") > before) seen.push_back(engine.time().time);
    }
    ASSERT_EQ(seen.size(), 8u);
    // An effect can show up to a frame away from its due time, hence the tolerance of one step.
    // The eighth is due at 7 * 0.04 = 0.28 seconds, well inside the window.
    for (size_t k = 1; k < seen.size(); ++k) {
        EXPECT_NEAR(seen[k] - seen[0], 0.04 * static_cast<double>(k), kStep + 1e-6) << k;
    }
    engine.StepSeconds(1.6);
    EXPECT_EQ(CountObjects("vandrelDestroy"), 0) << "each effect lives 1.5 seconds";
}

TEST_F(Round, ThreeDropsDealThreeNewPieces) {
    StartRound();
    GShap* pieces[] = {PutInTray(0, kUnit), PutInTray(1, kUnit), PutInTray(2, kUnit)};
    engine.StepFrames(2);
    eng::Vec2Int cells[] = {{0, 7}, {3, 7}, {6, 7}};
    for (int k = 0; k < 3; ++k) {
        player->Drop(*pieces[k], cells[k]);
        app::PlayOut(engine, *player);
        // After the third drop the new deal has already refilled the tray, so the falling count, 2
        // and then 1, is checked for the first two drops.
        if (k < 2) {
            EXPECT_EQ(engine.FindAll<GShap>().size(), static_cast<size_t>(2 - k));
        }
    }
    EXPECT_EQ(OccupiedCells(), 3);
    EXPECT_TRUE(tray().shap1 && tray().shap2 && tray().shap3) << "a new deal after the third drop";
    EXPECT_EQ(engine.FindAll<GShap>().size(), 3u);
}

// The "+N" of a clearing drop appears by the dropped piece, and whole on screen even when the
// piece went to the board's left or right edge.
TEST_F(Round, ThePointsOfADropAtTheEdgeShowWholeInsideTheCanvas) {
    const std::string empty(8, '.');
    // Each drop below completes one of these rows.
    SetBoard({".#######", empty, empty, empty, empty, empty, empty, "#######."});
    StartRound();
    const eng::Object& canvas = *engine.roots().front();
    const eng::Rect area = canvas.rect();
    // The unit at (7, 0) fills the gap in the bottom row and the one at (0, 7) the gap in the top
    // row. Each scores 1 + 10, hence "+11".
    for (eng::Vec2Int cell : {eng::Vec2Int{7, 0}, eng::Vec2Int{0, 7}}) {
        SCOPED_TRACE(std::to_string(cell.x) + "," + std::to_string(cell.y));
        GShap* unit = PutInTray(0, kUnit);
        engine.StepFrames(2);
        player->Drop(*unit, cell);
        app::PlayOut(engine, *player);
        eng::Object* plus = nullptr;
        for (eng::Object* o : ui().inGamePanel()->children()) {
            if (o->name() == "scoreCombo") plus = o;
        }
        ASSERT_TRUE(plus) << "a line was cleared";
        EXPECT_EQ(plus->GetBehaviourInChildren<eng::Label>()->text, "+11");
        const eng::Vec2 half = plus->size() / 2;
        // The label and the canvas are compared in the canvas's own coordinates, with the label's
        // position taken as its centre and half a unit of slack.
        const eng::Vec3 at = canvas.InverseTransformPoint(plus->position());
        EXPECT_GE(at.x - half.x, area.x - 0.5f);
        EXPECT_LE(at.x + half.x, area.x + area.width + 0.5f);
        EXPECT_GE(at.y - half.y, area.y - 0.5f);
        EXPECT_LE(at.y + half.y, area.y + area.height + 0.5f);
        const eng::Vec3 piece = canvas.InverseTransformPoint(GShap::gShapOnDragPosition);
        EXPECT_LE(std::abs(at.x - piece.x), half.x) << "over where the piece went";
        engine.StepSeconds(1.6);  // the label has gone
    }
}

TEST_F(Round, ParkingTheLastTrayPieceDealsAgainAndKeepsIt) {
    StartRound();
    PutInTray(0, -1);
    PutInTray(1, -1);
    GShap* last = PutInTray(2, kSquare2);
    engine.StepFrames(2);
    player->Park(*last);
    app::PlayOut(engine, *player);
    // The very object that was parked must survive the new deal, which makes four pieces: three
    // dealt and this one.
    EXPECT_EQ(storage().shap.get(), last);
    EXPECT_TRUE(last->gameObject().IsChildOf(storage().gameObject()));
    EXPECT_TRUE(tray().shap1 && tray().shap2 && tray().shap3);
    EXPECT_EQ(engine.FindAll<GShap>().size(), 4u);
}

TEST_F(Round, EndsWhenNoPieceFitsAndGreysTheBoard) {
    // A checkerboard of holes: nothing bigger than one unit fits, and no units are dealt.
    SetBoard(Checkerboard());
    StartRound();
    DealSquares();
    // The tray was changed by hand after the round began, so the check for a fitting piece is
    // asked for again.
    board().FetchIfCanPlaceInBlocks();
    engine.StepFrames(2);
    EXPECT_FALSE(GameManager::GameStart());
    for (GShap* p : engine.FindAll<GShap>()) EXPECT_FALSE(p->_canPlace);
    engine.StepSeconds(0.75);
    int grey = 0;
    for (auto& u : board().blockPrincipal->gUnits()) {
        if (u && u->GetBehaviour<eng::Image>()->sprite == "unit_grey") ++grey;
    }
    // Half of the 64 cells are filled on a checkerboard, and each of those units must be grey.
    EXPECT_EQ(grey, 32);
    EXPECT_TRUE(engine.log().Contains("Ending Round"));
    EXPECT_TRUE(StepUntil([&] { return ui().endPanel()->activeSelf(); }, 60));
    EXPECT_TRUE(GameManager::gameEnded);
}

TEST_F(Round, OnePieceLeftNeverEndsTheRound) {
    SetBoard(Checkerboard());
    StartRound();
    PutInTray(0, -1);
    PutInTray(1, -1);
    GShap* only = PutInTray(2, kSquare3);
    // The other two slots are empty, so this piece is alone: it is marked as not placeable, yet
    // the round goes on, as in the rules model.
    board().FetchIfCanPlaceInBlocks();
    engine.StepFrames(2);
    EXPECT_TRUE(GameManager::GameStart());
    EXPECT_FALSE(only->_canPlace) << "the piece itself is greyed";
}

}  // namespace
