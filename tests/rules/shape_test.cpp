// Layouts and their turns, the catalogue's pieces, and the deal stream.
#include <set>

#include "rules/DealStream.h"
#include "rules/Shape.h"
#include "rules_fixture.h"

namespace {

using namespace rulestest;
using rules::Shape;

// FromRows reports through its result and fills its argument, so this helper lets a drawing stand
// inside a table. The check is non-fatal: a refused drawing fails the test, yet s is still
// returned.
Shape Drawn(std::initializer_list<std::string_view> rows) {
    Shape s;
    EXPECT_TRUE(Shape::FromRows(rows, s));
    return s;
}

TEST(Shapes, AQuarterTurnIsClockwiseOnScreen) {
    struct Case {
        Shape before, after;
        const char* what;
    };
    // Only the L and the T tell the direction. A clockwise turn reads each column from the bottom
    // up as a new row, so the L's left column gives "###" and its right one "#..". The bar and the
    // S look the same after a quarter turn either way.
    const Case cases[] = {
        {Drawn({"##"}), Drawn({"#", "#"}), "a lying bar stands"},
        {Drawn({"#.", "#.", "##"}), Drawn({"###", "#.."}), "an L lies with its foot below"},
        {Drawn({"###", ".#."}), Drawn({".#", "##", ".#"}), "a T points left"},
        {Drawn({".##", "##."}), Drawn({"#.", "##", ".#"}), "an S stands"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.before.Turned().Drawing(), c.after.Drawing()) << c.what;
        EXPECT_EQ(c.before.Turned(4), c.before) << c.what << ": four turns come round";
        EXPECT_EQ(c.before.Turned(-1), c.before.Turned(3)) << c.what;
    }
}

TEST(Shapes, DrawingsThatAreNotLayoutsAreRefused) {
    Shape s;
    EXPECT_FALSE(Shape::FromRows({"##", "#"}, s)) << "ragged";
    EXPECT_FALSE(Shape::FromRows({"..", ".."}, s)) << "empty";
    EXPECT_FALSE(Shape::FromRows({"######"}, s)) << "wider than five";
    EXPECT_FALSE(Shape::FromRows({}, s));
}

TEST(PieceCatalogue, EachPieceTurnsThroughItsOwnCycle) {
    // 0: the same whatever the turn; 1: two orientations; 3: four.
    const std::pair<int, int> expected[] = {
        {kBar2, 1},    {kBar3, 1},    {kBar4, 1},    {kUnit, 0},    {kBar5, 1},
        {kSquare2, 0}, {kSquare3, 0}, {kCorner3, 3}, {kCorner5, 3}, {kL, 3},
        {kJ, 3},       {kT, 3},       {kS, 1},       {kZ, 1},
    };
    ASSERT_EQ(Standard().size(), 14);
    // turnCycle is the highest distinct turn, not a count, hence cycle + 1. Four turns are tried
    // for each key and the set drops repeats: kBar2 leaves two drawings for cycle 1, kUnit one for
    // cycle 0.
    for (auto [key, cycle] : expected) {
        const auto& kind = Standard()[key];
        EXPECT_EQ(kind.turnCycle, cycle) << kind.name;
        std::set<std::string> orientations;
        for (int q = 0; q < 4; ++q) orientations.insert(Standard().ShapeOf(key, q).Drawing());
        EXPECT_EQ(static_cast<int>(orientations.size()), cycle + 1) << kind.name;
    }
    EXPECT_EQ(Standard()[kUnit].layout.Units(), 1) << "key 3 is the single unit";
}

TEST(Deals, OneSeedDealsOneSequenceAndAnotherSeedAnother) {
    rules::DealStream a(42), b(42), c(43);
    std::vector<rules::Piece> fromA, fromB, fromC;
    for (int deal = 0; deal < 50; ++deal) {
        for (const rules::Piece& p : a.Deal(Standard())) fromA.push_back(p);
        for (const rules::Piece& p : b.Deal(Standard())) fromB.push_back(p);
        for (const rules::Piece& p : c.Deal(Standard())) fromC.push_back(p);
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);
    std::set<int> kinds;
    for (const rules::Piece& p : fromA) {
        kinds.insert(p.kind);
        // A kind of cycle 1 may come only at turn 0 or 1, so no orientation is dealt under two
        // turn numbers.
        EXPECT_LE(p.turns, Standard()[p.kind].turnCycle);
        EXPECT_EQ(p.colour, Standard()[p.kind].colour);
    }
    EXPECT_EQ(kinds.size(), 14u) << "150 pieces show every kind";
}

TEST(Deals, AStreamTakenUpAtItsPositionGoesOnAsIfNeverLeft) {
    rules::DealStream whole(7);
    for (int deal = 0; deal < 5; ++deal) whole.Deal(Standard());
    rules::DealStream resumed(7, whole.position());
    // Position counts from the seed's start, not from the stream's creation: after this loop one
    // stream has dealt ten times and the other five, yet their positions must agree.
    for (int deal = 0; deal < 5; ++deal)
        EXPECT_EQ(resumed.Deal(Standard()), whole.Deal(Standard()));
    EXPECT_EQ(resumed.position(), whole.position());
}

}  // namespace
