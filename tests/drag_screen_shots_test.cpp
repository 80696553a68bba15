// Pictures of a piece in the player's hand: over the board with its drop preview, and over
// the storage slot, which lights up.
#include "game_fixture.h"
#include "screen_shots.h"

namespace {

constexpr int kSquare2 = 5;
constexpr int kL = 9;

class DragShots : public ShotsOf<GameFixture> {
  protected:
    // Presses the piece and drags it to `to`, keeping the pointer down.
    void Hold(GShap& piece, eng::Vec2 to) {
        eng::Vec2 from = piece.gameObject().position().xy();
        engine.input().Press(from);
        engine.Step(kStep);
        for (int k = 1; k <= 6; ++k) {
            engine.input().Move(from + (to - from) * (static_cast<float>(k) / 6));
            engine.Step(kStep);
        }
        engine.StepFrames(12);
    }
};

TEST_F(DragShots, APieceOverTheBoardShowsWhereItLands) {
    SetBoard({"........", "........", "........", "........", "..#.....", ".##.....", "###.....",
              "#####..."});
    StartRound();
    GShap* l = PutInTray(0, kL);
    l->startTurns = 0;
    engine.StepFrames(2);
    Hold(*l, app::Player::ReleasePointFor(*l, {5, 0}));
    eng::DrawList list = Shoot("drag_preview");
    int selected = 0;
    for (int p = 0; p < board().cells.length(); ++p)
        selected += board().cells[p]->selected() ? 1 : 0;
    EXPECT_EQ(selected, 4);
}

TEST_F(DragShots, APieceOverTheStorageSlotLightsItUp) {
    StartRound();
    GShap* square = PutInTray(0, kSquare2);
    engine.StepFrames(2);
    Hold(*square, app::Player::ScreenCenter(*storage().rect));
    Shoot("drag_to_storage");
    EXPECT_TRUE(storage().highlight->activeSelf());
}

}  // namespace
