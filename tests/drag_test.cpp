// A dragged piece as the player sees it: lifted clear of the finger whatever its height,
// kept whole inside the canvas, parked when the finger is on the storage slot (which lights
// up beforehand), its turn indicator on one of its own units, and once dropped, every unit
// exactly in its cell.
#include <algorithm>

#include "game_fixture.h"
#include "piece_keys.h"

namespace {

using namespace pieces;

class Dragging : public GameFixture {
  protected:
    void Let(eng::Vec2 at) {
        engine.input().Release(at);
        engine.StepFrames(3);
    }

    // A piece of the given key in tray slot 0, in a chosen starting orientation.
    GShap& Dealt(int key, int turns) {
        GShap* piece = PutInTray(0, key);
        piece->startTurns = turns;
        engine.StepFrames(2);
        return *piece;
    }

    static float LowestUnitBottom(GShap& piece) {
        float lowest = 1e9f;
        for (auto& unit : piece.gUnits()) {
            if (!unit) continue;
            eng::Object& o = unit->gameObject();
            lowest = std::min(lowest, o.position().y - o.size().y / 2 * o.lossyScale().y);
        }
        return lowest;
    }

    eng::Vec2 BoardMiddle() { return app::Player::ScreenCenter(board().rectBlock()); }

    // A point of the storage slot given in its own local units (origin lower left).
    eng::Vec2 OnSlot(eng::Vec2 local) {
        return storage().rect->TransformPoint({local.x, local.y, 0}).xy();
    }
};

TEST_F(Dragging, EveryPieceIsLiftedByItsCurrentHeight) {
    StartRound();
    struct Case {
        int key, turns;
        const char* what;
    };
    const Case cases[] = {{kUnit, 0, "one unit"},         {kBar4, 0, "flat bar of 4"},
                          {kBar4, 1, "upright bar of 4"}, {kBar5, 1, "upright bar of 5"},
                          {kSquare3, 0, "3 x 3"},         {kL, 0, "L"},
                          {kL, 1, "L turned once"}};
    const eng::Vec2 pointer = BoardMiddle();
    float first = 0;
    for (const Case& c : cases) {
        GShap& piece = Dealt(c.key, c.turns);
        HoldAt(piece, pointer);
        float gap = LowestUnitBottom(piece) - pointer.y;
        EXPECT_GT(gap, 120) << c.what << ": the lowest unit clears the finger";
        EXPECT_LT(gap, 170) << c.what << ": and floats no higher than that";
        if (&c == &cases[0]) first = gap;
        EXPECT_NEAR(gap, first, 1.0f) << c.what << ": the same lift as every other piece";
        Let(piece.gameObject().position().xy() + eng::Vec2{0, 2000});  // released off the board
    }
}

TEST_F(Dragging, ATurnedPieceIsLiftedByItsNewHeight) {
    StartRound();
    GShap& bar = Dealt(kBar4, 0);
    ui().Rotation();
    player->Tap(bar);
    app::PlayOut(engine, *player);
    ASSERT_EQ(bar.matrix.rows(), 4) << "upright now";
    HoldAt(bar, BoardMiddle());
    EXPECT_GT(LowestUnitBottom(bar) - BoardMiddle().y, 120);
}

TEST_F(Dragging, APieceDraggedToAnEdgeStaysWholeInsideTheCanvas) {
    StartRound();
    eng::Rect canvas = engine.roots().front()->rect();
    const eng::Vec2 edges[] = {{5, 900}, {1075, 900}, {540, 1915}};
    for (eng::Vec2 at : edges) {
        GShap& square = Dealt(kSquare3, 0);
        HoldAt(square, at);
        eng::Vec2 centre = square.gameObject().position().xy();
        eng::Vec2 half = square.blocksize / 2;
        EXPECT_GE(centre.x - half.x, canvas.x - 0.5f) << at.x << "," << at.y;
        EXPECT_LE(centre.x + half.x, canvas.x + canvas.width + 0.5f) << at.x << "," << at.y;
        EXPECT_LE(centre.y + half.y, canvas.y + canvas.height + 0.5f) << at.x << "," << at.y;
        Let(at);
    }
}

TEST_F(Dragging, AReleaseWithTheFingerOnOrBesideTheSlotParks) {
    StartRound();
    const eng::Vec2 size = storage().rect->size();
    struct Case {
        eng::Vec2 local;  // the pointer, in the slot's own units
        bool parks;
        const char* what;
    };
    const Case cases[] = {
        {size / 2, true, "on the middle"},
        {{size.x / 2, size.y - 4}, false, "at its top edge, the piece lying over the board"},
        {{-30, size.y / 2}, true, "just left of it"},
        {{size.x / 2, -30}, true, "just below it"},
        {{-80, size.y / 2}, false, "well left of it"},
    };
    for (const Case& c : cases) {
        eng::Ref<GShap> square(&Dealt(kSquare2, 0));  // one not parked may be dropped
        eng::Vec2 at = OnSlot(c.local);
        HoldAt(*square, at);
        EXPECT_EQ(storage().highlight->activeSelf(), c.parks) << c.what << ": the slot lights up";
        Let(at);
        EXPECT_FALSE(storage().highlight->activeSelf()) << c.what;
        EXPECT_EQ(square && storage().shap.get() == square.get(), c.parks) << c.what;
        EXPECT_EQ(OccupiedCells(), c.parks ? 0 : 4) << c.what << ": parked or dropped";
        if (square) engine.DestroyImmediate(square->gameObject());
        storage().shap.reset();
        board().Reset();
        engine.StepFrames(2);
    }
}

TEST_F(Dragging, AtTheSlotsTopEdgeAPieceThatCannotDropThereParks) {
    SetBoard({"........", "........", "........", "........", "........", "........", "........",
              "......##"});
    StartRound();
    GShap& square = Dealt(kSquare2, 0);
    eng::Vec2 at = OnSlot({storage().rect->size().x / 2, storage().rect->size().y - 4});
    HoldAt(square, at);
    EXPECT_TRUE(storage().highlight->activeSelf());
    Let(at);
    EXPECT_EQ(storage().shap.get(), &square);
    EXPECT_EQ(OccupiedCells(), 2);
}

TEST_F(Dragging, APieceCentredOverTheSlotParksToo) {
    StartRound();
    GShap& square = Dealt(kSquare2, 0);
    // The pointer this far below the slot puts the lifted piece's centre on the slot's.
    eng::Vec2 at = OnSlot(storage().rect->size() / 2) - square.offsetPosition;
    HoldAt(square, at);
    Let(at);
    EXPECT_EQ(storage().shap.get(), &square);
}

TEST_F(Dragging, TheSlotLightsUpOnlyWhileAReleaseWouldParkThere) {
    StartRound();
    GShap& square = Dealt(kSquare2, 0);
    HoldAt(square, OnSlot(storage().rect->size() / 2));
    EXPECT_TRUE(storage().highlight->activeSelf());
    int selected = 0;
    for (int p = 0; p < board().cells.length(); ++p)
        selected += board().cells[p]->selected() ? 1 : 0;
    EXPECT_EQ(selected, 0) << "no drop preview on the board while it would park";
    engine.input().Move(BoardMiddle());
    engine.StepFrames(2);
    EXPECT_FALSE(storage().highlight->activeSelf()) << "moved away over the board";
    Let(BoardMiddle());
    EXPECT_EQ(OccupiedCells(), 4);

    // With the slot taken, nothing lights up and a release there does not park.
    GShap& parked = Dealt(kUnit, 0);
    player->Park(parked);
    app::PlayOut(engine, *player);
    ASSERT_EQ(storage().shap.get(), &parked);
    GShap& other = Dealt(kUnit, 0);
    HoldAt(other, OnSlot(storage().rect->size() / 2));
    EXPECT_FALSE(storage().highlight->activeSelf());
    Let(OnSlot(storage().rect->size() / 2));
    EXPECT_EQ(storage().shap.get(), &parked);
}

TEST_F(Dragging, TheTurnIndicatorSitsOnOneOfThePiecesUnits) {
    StartRound();
    GShap& l = Dealt(kL, 0);
    ui().Rotation();
    ASSERT_TRUE(l.rotationArrows->activeSelf());
    for (int turn = 0; turn < 4; ++turn) {
        engine.StepFrames(20);  // the turn has settled
        eng::Vec2 arrows = l.rotationArrows->position().xy();
        bool onUnit = false;
        for (auto& unit : l.gUnits()) {
            if (!unit) continue;
            eng::Object& o = unit->gameObject();
            eng::Rect r = o.rect();  // its middle half: an edge between two cells is no hit
            eng::Rect middle{r.x + r.width / 4, r.y + r.height / 4, r.width / 2, r.height / 2};
            onUnit |= middle.Contains(o.InverseTransformPoint({arrows.x, arrows.y, 0}).xy());
        }
        EXPECT_TRUE(onUnit) << "after " << turn << " turns";
        player->Tap(l);
        app::PlayOut(engine, *player);
    }
}

TEST_F(Dragging, DroppedUnitsSitExactlyInTheirCells) {
    StartRound();
    // Corners and edges, where a unit bigger than its cell would run over the board's rim.
    struct Drop {
        int key;
        eng::Vec2Int cell;
    };
    const Drop drops[] = {{kSquare3, {5, 5}}, {kSquare2, {0, 0}}, {kUnit, {7, 0}}, {kUnit, {0, 7}}};
    for (const Drop& d : drops) {
        GShap& piece = Dealt(d.key, 0);
        player->Drop(piece, d.cell);
        app::PlayOut(engine, *player);
    }
    ASSERT_EQ(OccupiedCells(), 9 + 4 + 1 + 1);
    GBlock& block = *board().blockPrincipal;
    for (int i = 0; i < block.cols(); ++i) {
        for (int j = 0; j < block.rows(); ++j) {
            GUnit* unit = block.GetUnit(i, j);
            if (!unit) continue;
            eng::Vec3 u[4], c[4];
            unit->gameObject().WorldCorners(u);
            board().cells(i, j)->rect().WorldCorners(c);
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(u[k].x, c[k].x, 0.01f) << i << "," << j << " corner " << k;
                EXPECT_NEAR(u[k].y, c[k].y, 0.01f) << i << "," << j << " corner " << k;
            }
        }
    }
}

}  // namespace
