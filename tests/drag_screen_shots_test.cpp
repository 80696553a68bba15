// Pictures of a piece in the player's hand: over the board with its drop preview, and over
// the storage slot, which lights up.
#include "game_fixture.h"
#include "piece_keys.h"
#include "screen_shots.h"

namespace {

using namespace pieces;

class DragShots : public ShotsOf<GameFixture> {
  protected:
    // The shot's pixel at a world (canvas) point; shots are drawn at half size, y down.
    static sdltest::Pixel PixelAt(SDL_Surface* shot, eng::Vec2 world) {
        return sdltest::At(shot, static_cast<int>(world.x / 2),
                           static_cast<int>((1920 - world.y) / 2));
    }

    // A point of board cell (i, j), given in fractions of the cell from its lower left corner.
    eng::Vec2 InCell(int i, int j, eng::Vec2 fraction) {
        eng::Vec2 corner = board().PositionInMatriceToPanel(i, j);
        eng::Vec2 local = corner + eng::Vec2{fraction.x * board().sizeCell().x,
                                             fraction.y * board().sizeCell().y};
        return board().rectBlock().TransformPoint({local.x, local.y, 0}).xy();
    }
};

TEST_F(DragShots, APieceOverTheBoardShowsWhereItLands) {
    SetBoard({"........", "........", "........", "........", "..#.....", ".##.....", "###.....",
              "#####..."});
    StartRound();
    GShap* l = PutInTray(0, kL);
    l->startTurns = 0;
    engine.StepFrames(2);
    HoldAt(*l, app::Player::ReleasePointFor(*l, {5, 0}));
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
    HoldAt(*square, app::Player::ScreenCenter(*storage().rect));
    Shoot("drag_to_storage");
    EXPECT_TRUE(storage().highlight->activeSelf());
}

TEST_F(DragShots, TheDropPreviewStandsOutBesideThePiece) {
    StartRound();
    GShap* unit = PutInTray(0, kUnit);
    engine.StepFrames(2);
    // The unit hangs almost a whole cell up and right of the cell it would land on, so most of
    // that cell shows beside it.
    eng::Vec2 nudge = board().sizeCell() * 0.45f;
    HoldAt(*unit, app::Player::ReleasePointFor(*unit, {3, 3}) + nudge);
    ASSERT_TRUE(board().cells(3, 3)->selected());
    Shoot("drag_preview_beside");
    sdl::SurfacePtr shot(IMG_Load(PathFor("drag_preview_beside").c_str()));
    ASSERT_TRUE(shot);
    sdltest::Pixel preview = PixelAt(shot.get(), InCell(3, 3, {0.25f, 0.25f}));
    sdltest::Pixel empty = PixelAt(shot.get(), InCell(3, 5, {0.25f, 0.25f}));
    EXPECT_GT(preview.Brightness() - empty.Brightness(), 200)
        << "preview " << preview.r << "," << preview.g << "," << preview.b << " over empty "
        << empty.r << "," << empty.g << "," << empty.b;
}

}  // namespace
