/*
 * Checks the grids that hold shapes, units and cells: first the integer array with its turning and
 * symmetry functions, then the template array of engine references. Both address a cell as row
 * times columns plus column, with row 0 at the bottom, and refuse positions outside their storage.
 * Copies share storage, so a write through one shows in the other; Clone and RotateMatrix give
 * separate storage. The shape tests run one reference table through both the rotation count and
 * the turning itself, so the two must agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Array2D.h"
#include "board/GUnit.h"
#include "board/Int2dArray.h"
#include "platform/Engine.h"
#include "shape_text.h"

namespace {

struct ShapeCase {
    const char* name;
    Int2dArray shape;
    // True if half a turn leaves the shape as it is; the lying bar has this though a quarter turn
    // changes it.
    bool halfTurnSymmetric;
    // Further orientations besides the first: 0 if a quarter turn changes nothing, 1 if only a
    // half turn does, otherwise 3.
    int rotations;
};

// Text rows run from top to bottom, the reverse of the storage order.
std::vector<ShapeCase> ReferenceShapes() {
    return {
        {"full 2x2 square", Shape({"11", "11"}), true, 0},
        {"3x3 plus", Shape({"010", "111", "010"}), true, 0},
        {"single unit", Shape({"1"}), true, 0},
        {"bar of three lying", Shape({"111"}), true, 1},
        {"bar of three standing", Shape({"1", "1", "1"}), true, 1},
        {"S of width 3", Shape({"011", "110"}), true, 1},
        {"Z of width 3", Shape({"110", "011"}), true, 1},
        {"L foot right", Shape({"10", "10", "11"}), false, 3},
        {"L foot left", Shape({"01", "01", "11"}), false, 3},
        {"L lying", Shape({"111", "100"}), false, 3},
        {"big L", Shape({"100", "100", "111"}), false, 3},
        {"T", Shape({"111", "010"}), false, 3},
        {"2x2 corner of three", Shape({"10", "11"}), false, 3},
        // Four distinct orientations: the middle row must take part in the half-turn test.
        {"3x3 square notched in its middle row", Shape({"111", "110", "111"}), false, 3},
    };
}

TEST(Int2dArrayTest, ReferenceShapesRotationCountAndSymmetry) {
    for (const ShapeCase& c : ReferenceShapes()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Int2dArray::IsSymmetric(c.shape), c.halfTurnSymmetric);
        EXPECT_EQ(Int2dArray::NumberOfRotate(c.shape), c.rotations);
    }
}

// A piece turns through rotations + 1 quarter turns and must then be back where it began.
TEST(Int2dArrayTest, ReferenceShapesCloseTheirTurnCycle) {
    for (const ShapeCase& c : ReferenceShapes()) {
        SCOPED_TRACE(c.name);
        Int2dArray turned = c.shape;
        // One, two or four turns for counts of 0, 1 and 3.
        for (int k = 0; k < c.rotations + 1; ++k) turned = Int2dArray::RotateMatrix(turned);
        EXPECT_EQ(turned, c.shape);
        // Without this, a shape that a quarter turn leaves alone could carry a count above 0 and
        // still close its cycle.
        if (c.rotations > 0) {
            EXPECT_FALSE(Int2dArray::RotateMatrix(c.shape) == c.shape);
        }
    }
}

TEST(Int2dArrayTest, RotateMatrixTurnsClockwiseWithRowZeroAtTheBottom) {
    Int2dArray bar(2, 1);
    // Two different values, so that a turn the wrong way can't give the same result.
    bar(0, 0) = 5;  // A, left
    bar(1, 0) = 7;  // B, right
    Int2dArray turned = Int2dArray::RotateMatrix(bar);
    ASSERT_EQ(turned.x, 1);
    ASSERT_EQ(turned.y, 2);
    EXPECT_EQ(turned(0, 0), 7);  // B at the bottom
    EXPECT_EQ(turned(0, 1), 5);  // A on top
    EXPECT_EQ(bar(0, 0), 5);     // the argument is untouched
    EXPECT_EQ(bar(1, 0), 7);

    EXPECT_EQ(Int2dArray::RotateMatrix(Shape({"10", "10", "11"})), Shape({"111", "100"}));

    Int2dArray wide = Shape({"110", "011"});
    Int2dArray tall = Int2dArray::RotateMatrix(wide);
    EXPECT_EQ(tall.x, 2);
    EXPECT_EQ(tall.y, 3);
    EXPECT_EQ(tall, Shape({"01", "11", "10"}));
}

// A single cell looks the same after turning, so handing back the argument would go unnoticed
// until someone wrote to the result.
TEST(Int2dArrayTest, RotateMatrixOfOneCellIsANewEqualArray) {
    Int2dArray one = Shape({"1"});
    Int2dArray turned = Int2dArray::RotateMatrix(one);
    EXPECT_EQ(turned, one);
    EXPECT_NE(turned.m, one.m);
    turned(0, 0) = 0;
    EXPECT_EQ(one(0, 0), 1);
}

TEST(Int2dArrayTest, StorageGivenToTheConstructorIsShared) {
    auto flat = std::make_shared<std::vector<int>>(std::vector<int>{0, 0, 0, 0, 0, 0});
    Int2dArray a(3, 2, flat);
    (*flat)[4] = 9;
    // Column 1 of row 1 in a grid three wide is position 1 * 3 + 1 = 4.
    EXPECT_EQ(a(1, 1), 9);
    a(2, 0) = 4;
    EXPECT_EQ((*flat)[2], 4);

    Int2dArray copy = a;  // copies share too
    copy(0, 0) = 1;
    EXPECT_EQ(a(0, 0), 1);

    // Clone takes the current contents, including the 9 written through the vector, but later
    // writes stay apart.
    Int2dArray clone = a.Clone();
    clone(0, 0) = 8;
    EXPECT_EQ(a(0, 0), 1);
    EXPECT_EQ(clone(1, 1), 9);
}

TEST(Int2dArrayTest, ElementsAreStoredBottomRowFirst) {
    Int2dArray a(4, 3);
    EXPECT_EQ(a.length(), 12);
    EXPECT_EQ(a.cols(), 4);
    EXPECT_EQ(a.rows(), 3);
    a(2, 1) = 3;
    // 1 * 4 + 2 = 6; likewise position 11 is column 3 of row 2.
    EXPECT_EQ(a[6], 3);
    a[11] = 2;
    EXPECT_EQ(a(3, 2), 2);
    const Int2dArray& view = a;
    EXPECT_EQ(view(2, 1), 3);
}

TEST(Int2dArrayTest, PositionOutsideTheStorageThrows) {
    Int2dArray a(2, 2);
    EXPECT_THROW(a[4], std::out_of_range);
    EXPECT_THROW(a[-1], std::out_of_range);
    // Position 2 * 2 + 0 = 4, one past the end of four cells.
    EXPECT_THROW(a(0, 2), std::out_of_range);
    const Int2dArray& view = a;
    EXPECT_THROW(view(1, 2), std::out_of_range);
    Int2dArray empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_THROW(empty[0], std::out_of_range);
    // No length test on given storage: what lies beyond it is out of range.
    Int2dArray shortStorage(3, 3, std::make_shared<std::vector<int>>(2, 0));
    // The length comes from the dimensions, 3 * 3, not from the two stored elements, so a loop up
    // to length() can throw on such an array.
    EXPECT_EQ(shortStorage.length(), 9);
    EXPECT_THROW(shortStorage[2], std::out_of_range);
}

TEST(Int2dArrayTest, EqualityComparesSizeAndElements) {
    EXPECT_EQ(Shape({"11"}), Shape({"11"}));
    // The same elements in the same order, but one row of two against two rows of one.
    EXPECT_FALSE(Shape({"11"}) == Shape({"1", "1"}));
    EXPECT_FALSE(Shape({"10"}) == Shape({"01"}));
}

TEST(Array2DTest, EmptyConstructorHasLengthZero) {
    GUnit2dArr units;
    GCell2dArr cells;
    EXPECT_EQ(units.length(), 0);
    EXPECT_EQ(cells.length(), 0);
    EXPECT_THROW(units[0], std::out_of_range);
}

// The integer array's addressing rule must hold for references too: column 2 of row 1 in a grid
// three wide is slot 5.
TEST(Array2DTest, AddressingAndSharedStorageMatchInt2dArray) {
    eng::Engine engine;
    auto& unit = engine.CreateObject("unit").AddBehaviour<GUnit>();
    auto slots = std::make_shared<std::vector<eng::Ref<GUnit>>>(6);
    Array2D<GUnit> a(3, 2, slots);
    EXPECT_EQ(a.cols(), 3);
    EXPECT_EQ(a.rows(), 2);
    a(2, 1) = eng::Ref<GUnit>(unit);
    EXPECT_EQ((*slots)[5].get(), &unit);
    EXPECT_EQ(a[5].get(), &unit);
    EXPECT_THROW(a(0, 2), std::out_of_range);
}

// Clear gives this array empty slots of the same size. It neither destroys the objects nor empties
// the storage that a copy still holds.
TEST(Array2DTest, ClearEmptiesSlotsButLeavesTheObjects) {
    eng::Engine engine;
    auto& first = engine.CreateObject("first").AddBehaviour<GUnit>();
    auto& second = engine.CreateObject("second").AddBehaviour<GUnit>();
    GUnit2dArr units(2, 2);
    units(0, 0) = eng::Ref<GUnit>(first);
    units(1, 1) = eng::Ref<GUnit>(second);
    eng::Ref<GUnit> elsewhere(second);
    GUnit2dArr sharer = units;

    units.Clear();
    // Gives a destruction put off to a later frame time to happen, so the checks below would see
    // it.
    engine.StepFrames(2);

    EXPECT_EQ(units.length(), 4);
    for (int p = 0; p < units.length(); ++p) EXPECT_FALSE(units[p]) << p;
    EXPECT_TRUE(elsewhere);
    EXPECT_FALSE(first.gameObject().destroyed());
    EXPECT_EQ(sharer(0, 0).get(), &first);  // the old storage lives on with its other holder
}

}  // namespace
