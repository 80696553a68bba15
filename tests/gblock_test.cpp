/*
 * Exercises the grid block that serves as both board and piece: a matrix of cell values, a table
 * of unit objects beside it, and a unit size worked out from the container's size. Most cases set
 * a matrix through MakeBlock and then call InitCreateUnits, which fills the table from the
 * templates registered in SetUp. The fit search and CanAdhesion only answer questions, while
 * Adhesion merges a piece's cells and hands over its units. Several calls change the matrix or the
 * table alone, so the checks look at both. Cells are (column, row) with row 0 at the bottom, but
 * shape texts list the top row first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "board/GBlock.h"
#include "board/GUnit.h"
#include "board/Int2dArray.h"
#include "board/SpritInable.h"
#include "platform/Engine.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "shape_text.h"

namespace {

// Runs over the linear index, so it fills each cell whatever the order the array stores them in.
Int2dArray Filled(int width, int height, int value) {
    Int2dArray a(width, height);
    for (int p = 0; p < a.length(); ++p) a[p] = value;
    return a;
}

// Allows for float rounding on each axis. Unit sizes are compared with it too, with a z of 0 on
// both sides.
void ExpectVec3(eng::Vec3 actual, eng::Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

class GBlockTest : public ::testing::Test {
  protected:
    eng::Engine engine;

    void SetUp() override {
        // Registered under the names the block asks for when it makes units and destroy effects.
        // The image starts as "unit", the name from which the grey and highlighted sprites checked
        // below are formed.
        engine.templates().Add("", "generatorUnit", [](eng::Object& root) {
            auto& image = root.AddBehaviour<eng::Image>("unit");
            root.AddBehaviour<GUnit>();
            root.AddBehaviour<SpritInable>().image = eng::Ref<eng::Image>(image);
        });
        engine.templates().Add("", "vandrelDestroy",
                               [](eng::Object& root) { root.AddBehaviour<eng::Image>("vandrel"); });
    }

    // A container with its origin at its lower-left corner, as the scene lays them out.
    GBlock& MakeBlock(const std::string& name, const Int2dArray& shape, eng::Vec2 size) {
        eng::Object& object = engine.CreateObject(name);
        // With the pivot in the corner, local positions count from there and Centre() holds. A
        // centred pivot shifts them by half the container's size, which has a test of its own.
        object.set_pivot({0, 0});
        object.SetSize(size);
        auto& block = object.AddBehaviour<GBlock>();
        // Only the matrix is set. The unit table stays empty until InitCreateUnits runs or a case
        // assigns unitIndex itself.
        block.matrix = shape;
        return block;
    }

    // Expected centre of a cell: with units of 100 by 100, cell (2, 1) gives (250, 150). It needs
    // a corner pivot and a unit size that is already worked out.
    static eng::Vec3 Centre(const GBlock& block, int i, int j) {
        return {block._sizeUnit.x * (i + 0.5f), block._sizeUnit.y * (j + 0.5f), 0};
    }
};

// `count` goes no higher than 2, because the search stops at the second place. `firstIndex` holds
// the last place found, so with two places it is the second one, and with none it is (0, 0).
struct FitCase {
    const char* name;
    Int2dArray container;
    Int2dArray piece;
    bool found;
    int count;
    eng::Vec2Int firstIndex;
};

TEST_F(GBlockTest, FitSearchEdgeCases) {
    Int2dArray fullButOne = Filled(8, 8, 1);
    fullButOne(5, 2) = 0;
    Int2dArray cornerTaken(2, 2);
    cornerTaken(0, 0) = 1;
    // The search goes up a column before moving to the next. In the empty 8 by 8 it finds (0, 0),
    // then (0, 1), and stops there, so the count is 2 and the index (0, 1).
    const std::vector<FitCase> cases = {
        {"1x1 in an empty 8x8 stops at the second place",
         Int2dArray(8, 8),
         Shape({"1"}),
         true,
         2,
         {0, 1}},
        {"1x1 in an 8x8 full but (5, 2)", fullButOne, Shape({"1"}), true, 1, {5, 2}},
        {"3-wide piece on a 2-wide container", Int2dArray(2, 2), Shape({"111"}), false, 0, {0, 0}},
        {"piece taller than the container", Int2dArray(3, 1), Shape({"1", "1"}), false, 0, {0, 0}},
        {"1x1 in a full 8x8", Filled(8, 8, 1), Shape({"1"}), false, 0, {0, 0}},
        {"columns are searched outer, rows inner", cornerTaken, Shape({"1"}), true, 2, {1, 0}},
        {"two places exactly, the later one reported",
         Int2dArray(3, 1),
         Shape({"11"}),
         true,
         2,
         {1, 0}},
        {"empty corner of the piece over the only taken cell",
         Shape({"01", "00"}),
         Shape({"10", "11"}),
         true,
         1,
         {0, 0}},
        {"piece as large as a full container", Filled(2, 2, 1), Filled(2, 2, 1), false, 0, {0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at values no case expects, so a search that finds nothing must still write 0 and
        // (0, 0) to its outputs.
        int count = -1;
        eng::Vec2Int firstIndex{-1, -1};
        EXPECT_EQ(GBlock::FetchIfBlockHasPlaceInBlock(c.container, c.piece, count, firstIndex),
                  c.found);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(firstIndex, c.firstIndex);

        // The overload that takes blocks must agree with the one that takes matrices. No units are
        // made here, so it has to work from the matrices alone.
        GBlock& board = MakeBlock("board", c.container, {100, 100});
        GBlock& piece = MakeBlock("piece", c.piece, {100, 100});
        int blockCount = -1;
        eng::Vec2Int blockIndex{-1, -1};
        EXPECT_EQ(GBlock::FetchIfBlockHasPlaceInBlock(board, piece, blockCount, blockIndex),
                  c.found);
        EXPECT_EQ(blockCount, c.count);
        EXPECT_EQ(blockIndex, c.firstIndex);
    }
}

TEST_F(GBlockTest, CanAdhesionLooksOnlyAtOccupiedCellsOfBoth) {
    Int2dArray board(4, 4);
    board(2, 2) = 1;
    Int2dArray corner = Shape({"10", "11"});                 // (1, 1) of the piece is empty
    EXPECT_TRUE(GBlock::CanAdhesion(board, corner, 1, 1));   // empty corner over (2, 2)
    EXPECT_FALSE(GBlock::CanAdhesion(board, corner, 2, 1));  // (0, 1) of the piece on (2, 2)
    // The piece would stay inside the 4 by 4 here, so the refusal comes from its (0, 0) landing on
    // the taken cell.
    EXPECT_FALSE(GBlock::CanAdhesion(board, corner, 2, 2));
    EXPECT_TRUE(GBlock::CanAdhesion(board, corner, 0, 0));
}

TEST_F(GBlockTest, CanAdhesionRefusesOffsetsOutsideTheContainer) {
    Int2dArray board(4, 4);
    Int2dArray bar = Shape({"11"});
    // The last offset that fits: the bar covers columns 2 and 3 of the top row.
    EXPECT_TRUE(GBlock::CanAdhesion(board, bar, 2, 3));
    EXPECT_FALSE(GBlock::CanAdhesion(board, bar, 3, 0));  // would wrap into the next row
    EXPECT_FALSE(GBlock::CanAdhesion(board, bar, 0, 4));
    EXPECT_FALSE(GBlock::CanAdhesion(board, bar, -1, 0));
    EXPECT_FALSE(GBlock::CanAdhesion(board, bar, 0, -1));
}

TEST_F(GBlockTest, InitCreateUnitsMakesOneUnitPerOccupiedCellColumnsOuter) {
    GBlock& piece = MakeBlock("piece", Shape({"111", "010"}), {300, 200});
    piece.InitCreateUnits();

    EXPECT_EQ(piece.count(), 4);
    // 300 over three columns and 200 over two rows.
    ExpectVec3({piece._sizeUnit.x, piece._sizeUnit.y, 0}, {100, 100, 0});
    // The text's top row is row 1, so the taken cells are the whole of row 1 and the middle of row
    // 0, listed here column by column.
    const std::vector<eng::Vec2Int> order = {{0, 1}, {1, 0}, {1, 1}, {2, 1}};
    ASSERT_EQ(piece.gameObject().childCount(), 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        eng::Object& created = *piece.gameObject().child(k);
        GUnit* unit = piece.GetUnit(order[k].x, order[k].y);
        ASSERT_NE(unit, nullptr);
        // Children stand in the order they were created, so comparing them with the table proves
        // the order of creation.
        EXPECT_EQ(&unit->gameObject(), &created);
        EXPECT_EQ(created.size(), (eng::Vec2{100, 100}));
        ExpectVec3(created.localScale(), eng::Vec3::One());
        ExpectVec3(created.localPosition(), Centre(piece, order[k].x, order[k].y));
    }
    EXPECT_EQ(piece.GetUnit(0, 0), nullptr);
    EXPECT_EQ(piece.GetUnit(2, 0), nullptr);
    // The table has a slot for each of the 3 × 2 cells; those without a unit stay empty.
    EXPECT_EQ(piece.gUnits().size(), 6u);
}

TEST_F(GBlockTest, InitCreateUnitsReplacesUnitsOfAnEarlierBuild) {
    GBlock& piece = MakeBlock("piece", Shape({"11"}), {200, 100});
    piece.InitCreateUnits();
    // A Ref turns false once its unit is destroyed, where a plain pointer would dangle.
    eng::Ref<GUnit> old(piece.GetUnit(0, 0));
    piece.matrix = Shape({"1"});
    piece.InitCreateUnits();

    EXPECT_FALSE(old);
    EXPECT_EQ(piece.count(), 1);
    EXPECT_EQ(piece.gameObject().GetBehavioursInChildren<GUnit>().size(), 1u);
    // Worked out anew on the second build: a single cell now takes the whole 200 by 100.
    ExpectVec3({piece._sizeUnit.x, piece._sizeUnit.y, 0}, {200, 100, 0});
}

TEST_F(GBlockTest, UnitsShowTheirSpritesByState) {
    GBlock& piece = MakeBlock("piece", Shape({"1"}), {100, 100});
    piece.InitCreateUnits();
    GUnit& unit = *piece.GetUnit(0, 0);
    auto& image = *unit.GetBehaviour<eng::Image>();
    // A name that is none of the unit's looks, so the step has to put the normal one back.
    image.sprite = "none";
    engine.Step(1.0f / 60);
    EXPECT_EQ(image.sprite, "unit");  // the normal look before the first frame

    // Passing false gives the grey look and passing true the normal one, as the last lines of this
    // test confirm.
    unit.set_disable(false);
    EXPECT_EQ(image.sprite, "unit_grey");
    unit.set_rightPlace(true);
    EXPECT_EQ(image.sprite, "unit_high");
    unit.set_rightPlace(false);
    EXPECT_EQ(image.sprite, "unit");  // a cleared highlight is normal, even on a greyed unit
    unit.set_disable(false);
    unit.set_disable(true);
    EXPECT_EQ(image.sprite, "unit");
}

TEST_F(GBlockTest, AdhesionMergesWithoutLoweringAndMovesTheUnits) {
    Int2dArray cells(4, 4);
    cells(2, 2) = 1;
    GBlock& board = MakeBlock("Board", cells, {400, 400});
    board.unitIndex = GUnit2dArr(4, 4);
    board.InitCreateUnits();
    GUnit* boardUnit = board.GetUnit(2, 2);
    GBlock& piece = MakeBlock("Piece", Shape({"10", "11"}), {50, 50});
    // A piece shrunk to 0.4, with units of 25 by 25, must not pass either on: on the board they
    // end at scale one and 100 by 100.
    piece.gameObject().set_localScale({0.4f, 0.4f, 0.4f});
    piece.InitCreateUnits();
    std::vector<GUnit*> moved = {piece.GetUnit(0, 0), piece.GetUnit(1, 0), piece.GetUnit(0, 1)};
    // Watches the units themselves, to show later that they outlive the piece they came from.
    std::vector<eng::Ref<GUnit>> watched(moved.begin(), moved.end());

    ASSERT_TRUE(GBlock::CanAdhesion(board, piece, 1, 1));
    GBlock::Adhesion(board, piece, 1, 1);

    // The piece fills (1, 1), (2, 1) and (1, 2). Its empty corner lies over (2, 2), whose 1 must
    // not be overwritten with 0.
    EXPECT_EQ(board.matrix, Shape({"0000", "0110", "0110", "0000"}));
    EXPECT_EQ(board.GetUnit(2, 2), boardUnit);  // under the piece's empty corner
    const std::vector<eng::Vec2Int> targets = {{1, 1}, {2, 1}, {1, 2}};
    for (size_t k = 0; k < moved.size(); ++k) {
        SCOPED_TRACE(k);
        GUnit* unit = board.GetUnit(targets[k].x, targets[k].y);
        ASSERT_EQ(unit, moved[k]);
        EXPECT_EQ(unit->gameObject().parent(), &board.gameObject());
        EXPECT_EQ(unit->gameObject().size(), (eng::Vec2{100, 100}));
        ExpectVec3(unit->gameObject().localScale(), eng::Vec3::One());
        ExpectVec3(unit->gameObject().localPosition(), Centre(board, targets[k].x, targets[k].y));
    }
    EXPECT_TRUE(engine.log().Contains("Adhesion with Board :: Piece"));

    engine.Destroy(piece.gameObject());
    // Destroy() needs a step to take effect, unlike DestroyImmediate(). If the units were still
    // children of the piece, they would go with it.
    engine.Step(1.0f / 60);
    for (auto& unit : watched) EXPECT_TRUE(unit);  // no longer under the piece
    EXPECT_EQ(board.gameObject().GetBehavioursInChildren<GUnit>().size(), 4u);
}

TEST_F(GBlockTest, AdhesionKeepsOccupiedValuesAndRefusesOutsideOffsets) {
    GBlock& board = MakeBlock("Board", Filled(3, 3, 1), {300, 300});
    board.unitIndex = GUnit2dArr(3, 3);
    // A piece of zeros on a full board: merging must keep the board's ones. Both unit tables are
    // assigned by hand because no units are built.
    GBlock& piece = MakeBlock("Piece", Int2dArray(2, 2), {100, 100});
    piece.unitIndex = GUnit2dArr(2, 2);
    GBlock::Adhesion(board, piece, 1, 1);
    EXPECT_EQ(board.matrix, Filled(3, 3, 1));

    GBlock& empty = MakeBlock("Empty", Int2dArray(3, 3), {300, 300});
    empty.unitIndex = GUnit2dArr(3, 3);
    GBlock& bar = MakeBlock("Bar", Shape({"11"}), {100, 50});
    bar.InitCreateUnits();
    // The bar would need column 3 of a container that ends at column 2. It is refused as a whole:
    // no cell written, no unit moved, nothing logged.
    GBlock::Adhesion(empty, bar, 2, 0);
    EXPECT_EQ(empty.matrix, Int2dArray(3, 3));
    EXPECT_EQ(bar.GetUnit(0, 0)->gameObject().parent(), &bar.gameObject());
    EXPECT_FALSE(engine.log().Contains("Adhesion with Empty :: Bar"));
}

TEST_F(GBlockTest, DimensionsChangeLaysUnitsOutForANewSize) {
    GBlock& board = MakeBlock("Board", Shape({"01", "10"}), {200, 200});
    board.InitCreateUnits();
    board.gameObject().SetSize({400, 300});
    // A new size alone does not move the units; this call works out the unit size again, 400 / 2
    // by 300 / 2, and lays them out.
    board.DimensionsChange();

    ExpectVec3({board._sizeUnit.x, board._sizeUnit.y, 0}, {200, 150, 0});
    eng::Object& low = board.GetUnit(0, 0)->gameObject();
    eng::Object& high = board.GetUnit(1, 1)->gameObject();
    EXPECT_EQ(low.size(), (eng::Vec2{200, 150}));
    ExpectVec3(low.localPosition(), {100, 75, 0});
    // Cell (1, 1) is centred one and a half units along each axis: 1.5 × 200 and 1.5 × 150.
    ExpectVec3(high.localPosition(), {300, 225, 0});
}

TEST_F(GBlockTest, DimensionsChangeBeforeInitializeDoesNothing) {
    eng::Object& object = engine.CreateObject("Board");
    auto& board = object.AddBehaviour<GBlock>();
    // There are no cells yet to divide the container by, so the unit size stays at zero.
    board.DimensionsChange();
    EXPECT_EQ(board._sizeUnit, (eng::Vec2{0, 0}));
    board.Initialize(2, 2);
    EXPECT_EQ(board.matrix, Int2dArray(2, 2));
    EXPECT_EQ(board.unitIndex.length(), 4);
}

TEST_F(GBlockTest, UnitsCentreFromTheLowerLeftCornerOfACentredContainer) {
    eng::Object& object = engine.CreateObject("Board");
    object.SetSize({200, 200});  // pivot in the middle
    auto& board = object.AddBehaviour<GBlock>();
    board.matrix = Shape({"1"});
    board.InitCreateUnits();
    // One unit fills the container, so its centre falls on the pivot: half of 200 less half of 200
    // is 0.
    ExpectVec3(board.GetUnit(0, 0)->gameObject().localPosition(), {0, 0, 0});
    board.matrix = Shape({"00", "10"});
    board.InitCreateUnits();
    // Units are now 100 wide, so the lower-left one is centred at 50 - 100 = -50 on both axes.
    ExpectVec3(board.GetUnit(0, 0)->gameObject().localPosition(), {-50, -50, 0});
}

TEST_F(GBlockTest, RemovingUnits) {
    GBlock& block = MakeBlock("Block", Shape({"111"}), {300, 100});
    block.InitCreateUnits();
    eng::Ref<GUnit> left(block.GetUnit(0, 0));
    eng::Ref<GUnit> middle(block.GetUnit(1, 0));
    eng::Ref<GUnit> right(block.GetUnit(2, 0));

    // Empties the slot only: the unit object lives on and the cell still counts as taken.
    block.RemoveUnit(0, 0);
    EXPECT_EQ(block.GetUnit(0, 0), nullptr);
    EXPECT_TRUE(left);
    EXPECT_EQ(block(0, 0), 1);

    block.RemoveAndDestroyUnit(1, 0);  // destroyed at once, the cell still counts occupied
    EXPECT_FALSE(middle);
    EXPECT_EQ(block(1, 0), 1);
    block.RemoveAndDestroyUnit(1, 0);  // an empty slot: nothing

    // The fullest of the three removals: it destroys the unit, empties its slot and sets the cell
    // to 0.
    block.ClearUnit(2, 0);
    EXPECT_FALSE(right);
    EXPECT_EQ(block(2, 0), 0);
    EXPECT_EQ(block.GetUnit(2, 0), nullptr);
}

TEST_F(GBlockTest, RemoveAndDestroyUnitsDestroysAllAndZeroesAFreshMatrix) {
    GBlock& block = MakeBlock("Block", Shape({"11", "01"}), {200, 200});
    block.InitCreateUnits();
    std::vector<eng::Ref<GUnit>> units(block.gUnits().begin(), block.gUnits().end());
    // Assigned without Clone(), so the check below can tell a new matrix from one zeroed in place.
    Int2dArray before = block.matrix;

    block.RemoveAndDestroyUnits();

    for (auto& unit : units) EXPECT_FALSE(unit);
    // The table keeps its four slots, now empty, so the block can still be indexed.
    EXPECT_EQ(block.unitIndex.length(), 4);
    for (auto& slot : block.gUnits()) EXPECT_FALSE(slot);
    EXPECT_EQ(block.matrix, Int2dArray(2, 2));
    EXPECT_EQ(before, Shape({"11", "01"}));  // replaced, not zeroed in place
    // The count stays as the build left it; it does not follow units that are removed later.
    EXPECT_EQ(block.count(), 3);
}

TEST_F(GBlockTest, RemoveAndDestroyUnitsWithAnEmptyTableStillZeroesTheMatrix) {
    GBlock& block = MakeBlock("Block", Filled(3, 2, 1), {300, 200});
    block.RemoveAndDestroyUnits();
    EXPECT_EQ(block.matrix, Int2dArray(3, 2));
}

TEST_F(GBlockTest, UnitsDestroyedElsewhereCountAsEmpty) {
    GBlock& block = MakeBlock("Block", Shape({"11"}), {200, 100});
    block.InitCreateUnits();
    eng::Ref<GUnit> survivor(block.GetUnit(1, 0));
    // Destroyed without telling the block, so its table still has a slot for the dead unit. Each
    // call below has to pass over it.
    engine.DestroyImmediate(block.GetUnit(0, 0)->gameObject());
    engine.Step(1.0f / 60);

    EXPECT_EQ(block.GetUnit(0, 0), nullptr);
    block.DimensionsChange();
    block.RotateBlock();
    // The turn takes a two-wide row to a column, (1, 0) going to (0, 0) and (0, 0) to (0, 1), so
    // the dead slot is the one removed next.
    EXPECT_EQ(block.GetUnit(0, 0), survivor.get());
    block.RemoveAndDestroyUnit(0, 1);
    block.RemoveAndDestroyUnits();
    EXPECT_FALSE(survivor);
}

TEST_F(GBlockTest, RotateBlockStandsALyingBarUpLeftUnitOnTop) {
    GBlock& piece = MakeBlock("Piece", Shape({"111"}), {300, 100});
    piece.InitCreateUnits();
    GUnit* left = piece.GetUnit(0, 0);
    GUnit* right = piece.GetUnit(2, 0);
    // The caller turns the matrix and RotateBlock turns the units. Both are needed, or cells and
    // units would disagree.
    piece.matrix = Int2dArray::RotateMatrix(piece.matrix);
    piece.RotateBlock();

    EXPECT_EQ(piece.unitIndex.x, 1);
    EXPECT_EQ(piece.unitIndex.y, 3);
    // A clockwise quarter turn: in a block three wide, the unit at (i, j) goes to (j, 2 - i), so
    // (0, 0) lands on (0, 2).
    EXPECT_EQ(piece.GetUnit(0, 2), left);
    EXPECT_EQ(piece.GetUnit(0, 0), right);
    ExpectVec3(left->gameObject().localPosition(), {50, 250, 0});
    ExpectVec3(right->gameObject().localPosition(), {50, 50, 0});
    ExpectVec3({piece._sizeUnit.x, piece._sizeUnit.y, 0}, {100, 100, 0});
}

TEST_F(GBlockTest, DestroyEffectShowsOverTheCellForOneAndAHalfSeconds) {
    GBlock& board = MakeBlock("Board", Shape({"00", "01"}), {200, 200});
    board.InitCreateUnits();
    Int2dArray before = board.matrix.Clone();
    GUnit* unit = board.GetUnit(1, 0);

    board.CreateParticleDestroyUnit(1, 0);

    // The effect is added as the last child, and so comes after the units in tree order.
    eng::Object* effect = board.gameObject().child(board.gameObject().childCount() - 1);
    ASSERT_EQ(effect->name(), "vandrelDestroy");
    EXPECT_EQ(effect->size(), (eng::Vec2{100, 100}));
    ExpectVec3(effect->localScale(), eng::Vec3::One());
    // Centred on cell (1, 0) with units of 100: 1.5 × 100 across and 0.5 × 100 up.
    ExpectVec3(effect->localPosition(), {150, 50, 0});
    // The effect is only for show: neither the cell nor its unit changes, and removing them is a
    // separate call.
    EXPECT_EQ(board.matrix, before);
    EXPECT_EQ(board.GetUnit(1, 0), unit);

    eng::Ref<eng::Object> watch(effect);
    engine.StepSeconds(1.4);
    EXPECT_TRUE(watch);
    // 1.4 s and then 1.55 s in all bracket the effect's life of 1.5 s, with room for frame
    // rounding on either side.
    engine.StepSeconds(0.15);
    EXPECT_FALSE(watch);
}

}  // namespace
