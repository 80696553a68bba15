// The rules of a round on the model alone: placing, lines, points and combos, rotations,
// parking, deals and the end of a round.
#include "rules/Round.h"
#include "rules_fixture.h"

namespace {

using namespace rulestest;
using rules::Move;
using rules::Refusal;
using rules::Round;

// Rows are given from the top down, so the last string is row 0 and here cells (0, 0) and (2, 0)
// are filled.
TEST(Placing, APieceFitsWhereItsUnitsMeetEmptyCellsOnly) {
    // The T's empty corners may lie on filled cells; its units may not.
    const std::vector<std::string> rows = {"........", "........", "........", "........",
                                           "........", "........", "........", "#.#....."};
    struct Case {
        int x, y;
        Refusal expected;
        const char* what;
    };
    // The T needs (x + 1, y) for its stem and (x, y + 1) to (x + 2, y + 1) for its bar. At x = 6
    // the bar would reach column 8, and at y = 7 it would lie in row 8. At (-1, 0) the stem also
    // meets the filled cell (0, 0), but being outside the board is the reason given.
    const Case cases[] = {
        {0, 0, Refusal::None, "the stem between two filled cells"},
        {1, 0, Refusal::CellsTaken, "its stem on a filled cell"},
        {6, 0, Refusal::OutsideTheBoard, "past the right edge"},
        {0, 7, Refusal::OutsideTheBoard, "past the top"},
        {-1, 0, Refusal::OutsideTheBoard, "left of the board"},
    };
    for (const Case& c : cases) {
        // Each case gets a round of its own, so an accepted drop cannot change the board for the
        // next one.
        Round round = RoundWith(rows, {kT, kUnit, kUnit});
        // The T as drawn: "###" over ".#."; its cell (0, 0) is the empty lower left corner.
        const rules::Outcome out = round.Apply(Move::PlaceAt(0, 0, c.x, c.y));
        EXPECT_EQ(out.refusal, c.expected) << c.what;
        if (out.ok()) {
            EXPECT_EQ(out.units, 4) << c.what;
            EXPECT_TRUE(round.grid().Filled(1, 0) && round.grid().Filled(0, 1)) << c.what;
            EXPECT_EQ(round.grid().Colour(1, 0), Standard()[kT].colour) << c.what;
            EXPECT_FALSE(round.tray(0)) << c.what << ": the piece left its slot";
        } else {
            EXPECT_TRUE(round.tray(0)) << c.what << ": a refused move changes nothing";
            EXPECT_EQ(round.score(), 0) << c.what;
        }
    }
}

TEST(Placing, MovesNamingNoPieceOrNoTurnOfItAreRefused) {
    // Rotate mode is on with two rotations left, so the turned drops below are refused for the
    // turn itself and not for the mode or a lack of rotations.
    Round round = RoundWith(EmptyRows(), {kBar3, std::nullopt, kUnit}, 2, true);
    EXPECT_EQ(round.Apply(Move::PlaceAt(1, 0, 0, 0)).refusal, Refusal::NoSuchPiece);
    EXPECT_EQ(round.Apply(Move::PlaceAt(Move::kParked, 0, 0, 0)).refusal, Refusal::NoSuchPiece);
    // Loose pieces are numbered by their place in the list, which is empty here, so even index 0
    // names nothing.
    EXPECT_EQ(round.Apply(Move::PlaceAt(Move::Loose(0), 0, 0, 0)).refusal, Refusal::NoSuchPiece);
    EXPECT_EQ(round.Apply(Move::PlaceAt(0, 2, 0, 0)).refusal, Refusal::NotATurnOfThePiece)
        << "a bar has two orientations";
    EXPECT_EQ(round.Apply(Move::PlaceAt(2, 1, 0, 0)).refusal, Refusal::NotATurnOfThePiece)
        << "a unit does not turn";
    // 9 is neither a tray slot, the parking slot nor a loose piece of this round, and it has to be
    // refused like an empty slot.
    EXPECT_EQ(round.Apply(Move::PlaceAt(9, 0, 0, 0)).refusal, Refusal::NoSuchPiece);
}

TEST(Placing, TheDropsListedAreEveryPlaceThePieceFitsAndOnlyThose) {
    // Column 0 is open down to the fourth row: a bar of three fits there standing only.
    const std::vector<std::string> rows = {".#######", ".#######", ".#######", "########",
                                           "########", "########", "########", "########"};
    struct Case {
        bool rotateMode;
        std::size_t drops;
        const char* what;
    };
    const Case cases[] = {
        {false, 0, "lying, it fits nowhere"},
        {true, 1, "in rotate mode its standing turn fits in one place"},
    };
    // The open cells are (0, 5), (0, 6) and (0, 7). A lying bar needs three cells side by side and
    // finds none; a standing one fits with its lowest cell at (0, 5).
    for (const Case& c : cases) {
        const Round round = RoundWith(rows, {kBar3, kUnit, std::nullopt}, 2, c.rotateMode);
        const std::vector<Move> drops = round.Drops(0);
        EXPECT_EQ(drops.size(), c.drops) << c.what;
        // The count stays 3 in rotate mode too, as a unit has no other turn that would list the
        // same cells again.
        EXPECT_EQ(round.Drops(1).size(), 3u) << c.what << ": a unit fits in each open cell";
        EXPECT_TRUE(round.Drops(2).empty()) << c.what << ": an empty slot has no drops";
        for (const Move& drop : drops) {
            // Each drop is tried on a copy, since applying it to the round would fill cells that
            // the next drop needs.
            Round copy = round;
            EXPECT_TRUE(copy.Apply(drop).ok()) << c.what << " at " << drop.x << "," << drop.y;
        }
    }
}

// Points: a unit each, ten a line, and the bonus of whole tens from ten points on.
TEST(Scoring, UnitsLinesAndTheComboOfOneDrop) {
    struct Case {
        std::vector<std::string> rows;
        int kind, x, y;
        int lines, factor;
        std::int64_t points;
        int rotationsGained;
        const char* what;
    };
    const std::vector<std::string> rowAlmost = {"........", "........", "........", "........",
                                                "........", "........", "........", "#######."};
    const std::vector<std::string> cross = {"#.......", "#.......", "#.......", "#.......",
                                            "#.......", "#.......", "#.......", ".#######"};
    // Two rows and the first column; the second column stays open above the square.
    const std::vector<std::string> threeLines = {"#.......", "#.......", "#.......", "#.......",
                                                 "#.......", "#.......", "..######", "..######"};
    // Units plus ten a line make the base, and a factor of base / 10, rounded down, multiplies it
    // once it reaches 1. The square gives 4 + 30 = 34, factor 3, 102 points. The single row gives
    // 11 with factor 1, so its points stay 11.
    const Case cases[] = {
        {EmptyRows(), kBar3, 0, 0, 0, 0, 3, 0, "three units, nothing cleared"},
        {rowAlmost, kUnit, 7, 0, 1, 1, 11, 0, "one row: 1 + 10, a bonus of one"},
        {cross, kUnit, 0, 0, 2, 2, 42, 0, "a row and a column: 21 points count twice"},
        {threeLines, kSquare2, 0, 0, 3, 3, 102, 1, "three lines: 34 points thrice, a rotation"},
    };
    for (const Case& c : cases) {
        // The round starts with no rotations, so the number left after the drop is the number
        // gained.
        Round round = RoundWith(c.rows, {c.kind, kUnit, kUnit});
        const rules::Outcome out = round.Apply(Move::PlaceAt(0, 0, c.x, c.y));
        ASSERT_TRUE(out.ok()) << c.what << ": " << rules::Why(out.refusal);
        EXPECT_EQ(out.lines.Count(), c.lines) << c.what;
        EXPECT_EQ(out.combo.factor, c.factor) << c.what;
        EXPECT_EQ(out.points, c.points) << c.what;
        EXPECT_EQ(round.score(), c.points) << c.what;
        EXPECT_EQ(round.rotationsLeft(), c.rotationsGained) << c.what;
        // Both sides are bit masks of cells: no cell of a completed line may still be filled.
        EXPECT_EQ(round.grid().filled() & out.lines.cells, 0u) << c.what << ": lines cleared";
    }
}

TEST(Scoring, TheComboOfTheFramesPoints) {
    struct Case {
        int points, factor;
        std::int64_t extra;
        int rotations;
    };
    // The factor is the points divided by ten, rounded down, and the extra is points * (factor -
    // 1), as the points themselves are counted already: 45 gives factor 4 and 45 * 3 = 135.
    // Rotations begin at factor 3 with one and grow by one a step, so factor 4 gives two.
    const Case cases[] = {{9, 0, 0, 0},   {10, 1, 0, 0},  {19, 1, 0, 0},   {20, 2, 20, 0},
                          {30, 3, 60, 1}, {39, 3, 78, 1}, {45, 4, 135, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const rules::Combo combo = rules::Combo::Of(c.points);
        EXPECT_EQ(combo.factor, c.factor) << c.points;
        EXPECT_EQ(combo.extra, c.extra) << c.points;
        EXPECT_EQ(combo.rotations, c.rotations) << c.points;
    }
}

TEST(Rotations, ATurnedDropNeedsRotateModeAndCostsOneRotation) {
    // Three rotations are left, so it is the mode being off that refuses the turn.
    Round off = RoundWith(EmptyRows(), {kBar3, kUnit, kUnit}, 3, false);
    EXPECT_EQ(off.Apply(Move::PlaceAt(0, 1, 0, 0)).refusal, Refusal::TurnedWithoutRotateMode);

    Round round = RoundWith(EmptyRows(), {kBar3, kUnit, kUnit}, 3, true);
    const rules::Outcome turned = round.Apply(Move::PlaceAt(0, 1, 0, 0));
    ASSERT_TRUE(turned.ok());
    EXPECT_TRUE(turned.rotationCharged);
    EXPECT_EQ(round.rotationsLeft(), 2);
    EXPECT_TRUE(round.grid().Filled(0, 2)) << "the bar stands";
    // Rotate mode is still on here: the charge goes with a turned drop, not with dropping while
    // the mode is on.
    const rules::Outcome plain = round.Apply(Move::PlaceAt(1, 0, 5, 5));
    EXPECT_FALSE(plain.rotationCharged);
    EXPECT_EQ(round.rotationsLeft(), 2);
}

TEST(Rotations, TheLastRotationSwitchesRotateModeOffEvenWhenTheDropEarnsMore) {
    // The standing bar completes the first column and three rows: 43 points, a combo of four
    // that gives two rotations back, after the charge.
    Round round = RoundWith({"#.......", "#.......", "#.......", "#.......", "#.......", ".#######",
                             ".#######", ".#######"},
                            {kBar3, kUnit, kUnit}, 1, true);
    // The charge takes the count from 1 to 0, which switches the mode off, and the combo then
    // brings it to 2 without switching it back on. If the combo's rotations came first, the count
    // would go 1, 3, 2 and never reach 0, and the mode would stay on.
    const rules::Outcome out = round.Apply(Move::PlaceAt(0, 1, 0, 0));
    ASSERT_TRUE(out.ok()) << rules::Why(out.refusal);
    EXPECT_EQ(out.lines.Count(), 4);
    EXPECT_TRUE(out.rotationCharged);
    EXPECT_TRUE(out.rotateModeOff);
    EXPECT_FALSE(round.rotateMode());
    EXPECT_EQ(round.rotationsLeft(), 2) << "the combo's rotations come after";
    // Each filled cell lies in the first column or in one of the three bottom rows, so clearing
    // the four lines empties the board.
    EXPECT_EQ(round.grid().filled(), 0u);
}

TEST(Rotations, RotateModeNeedsARotation) {
    // The mode is asked for here, but with no rotations the round does not start in it.
    Round none = RoundWith(EmptyRows(), {kL, kUnit, kUnit}, 0, true);
    EXPECT_FALSE(none.rotateMode()) << "a round without rotations starts with it off";
    EXPECT_EQ(none.Apply(Move::SwitchRotateMode(true)).refusal, Refusal::NoRotationsLeft);
    Round some = RoundWith(EmptyRows(), {kL, kUnit, kUnit}, 1, false);
    EXPECT_TRUE(some.Apply(Move::SwitchRotateMode(true)).ok());
    EXPECT_TRUE(some.rotateMode());
    // The outcome reports the mode going off when the player switches it, just as when the last
    // rotation is spent.
    const rules::Outcome off = some.Apply(Move::SwitchRotateMode(false));
    EXPECT_TRUE(off.rotateModeOff);
}

TEST(Parking, APieceParksInTheEmptySlotAndComesOutAgain) {
    Round round = RoundWith(EmptyRows(), {kSquare3, kBar2, kUnit});
    ASSERT_TRUE(round.Apply(Move::ParkFrom(0)).ok());
    EXPECT_FALSE(round.tray(0));
    ASSERT_TRUE(round.parked());
    EXPECT_EQ(round.parked()->kind, kSquare3);
    EXPECT_EQ(round.Apply(Move::ParkFrom(1)).refusal, Refusal::SlotTaken);
    // The parking slot is no source for parking: the answer is that there is no such piece, even
    // though one is parked there.
    EXPECT_EQ(round.Apply(Move::ParkFrom(Move::kParked)).refusal, Refusal::NoSuchPiece);

    // Taking the piece out moves it to the loose list, where Loose(0) names it from now on. It
    // does not go back to its tray slot.
    ASSERT_TRUE(round.Apply(Move::TakeParked()).ok());
    EXPECT_FALSE(round.parked()) << "the slot counts as empty";
    ASSERT_EQ(round.loose().size(), 1u);
    // With the taken piece out, another can park; the taken one can be placed or parked.
    ASSERT_TRUE(round.Apply(Move::ParkFrom(1)).ok());
    // The unit in the tray, the parked bar and the loose square all count.
    EXPECT_EQ(round.PieceCount(), 3);
    ASSERT_TRUE(round.Apply(Move::PlaceAt(Move::Loose(0), 0, 0, 0)).ok());
    EXPECT_TRUE(round.loose().empty());
    // Nine units and no line: below ten points there is no combo, so the score is the bare 9.
    EXPECT_EQ(round.score(), 9);
    // This takes out the bar parked above, which leaves the slot empty for the refusal that
    // follows.
    EXPECT_EQ(round.Apply(Move::TakeParked()).refusal, Refusal::None);
    EXPECT_EQ(round.Apply(Move::TakeParked()).refusal, Refusal::NoSuchPiece);
}

TEST(Deals, TheThirdPieceOutOfTheTrayBringsANewDeal) {
    Round fresh(Standard(), Round::Start{5, 0, 0, false});
    EXPECT_TRUE(fresh.tray(0) && fresh.tray(1) && fresh.tray(2)) << "a fresh round deals at once";
    Round round = RoundWith(EmptyRows(), {kUnit, kUnit, kUnit});
    EXPECT_FALSE(round.Apply(Move::PlaceAt(0, 0, 0, 0)).dealt);
    // Parking empties a tray slot just as a drop does, so with this move two of the three are out
    // and the next one brings the deal.
    EXPECT_FALSE(round.Apply(Move::ParkFrom(1)).dealt) << "a parked piece holds no slot";
    const rules::Outcome last = round.Apply(Move::PlaceAt(2, 0, 7, 7));
    EXPECT_TRUE(last.dealt);
    EXPECT_TRUE(round.tray(0) && round.tray(1) && round.tray(2));
    // Three new pieces and the parked one, which the deal leaves in place.
    EXPECT_EQ(round.PieceCount(), 4);
}

TEST(Deals, TheDealsDoNotDependOnTheMoves) {
    // Two rounds on one seed, played differently, are dealt the same pieces in the same order.
    auto dealsOf = [](bool parkFirst) {
        Round round(Standard(), Round::Start{11, 0, 0, false}, Board(EmptyRows()));
        // Empties the board and keeps the pieces, so that whatever the seed deals fits at (0, 0).
        // It runs a different number of times in the two rounds, so the comparison also needs
        // Rearrange to leave the order of the deals alone.
        auto clearBoard = [&] {
            round.Rearrange({Board(EmptyRows()),
                             {round.tray(0), round.tray(1), round.tray(2)},
                             round.parked(),
                             round.loose(),
                             0});
        };
        std::vector<rules::Piece> seen;
        for (int deal = 0; deal < 4; ++deal) {
            // The whole tray is noted before the first move of a deal; the loop after it then
            // empties all three slots, which brings the next deal.
            for (int k = 0; k < 3; ++k) seen.push_back(*round.tray(k));
            for (int k = 0; k < 3; ++k) {
                // One piece is parked, in the first deal, and it stays there to the end. The two
                // rounds therefore differ by a piece held back, and the twelve pieces seen must
                // still match.
                if (parkFirst && deal == 0 && k == 0) {
                    EXPECT_TRUE(round.Apply(Move::ParkFrom(0)).ok());
                    continue;
                }
                clearBoard();
                const rules::Outcome out = round.Apply(Move::PlaceAt(k, 0, 0, 0));
                EXPECT_TRUE(out.ok()) << rules::Why(out.refusal);
            }
        }
        return seen;
    };
    EXPECT_EQ(dealsOf(false), dealsOf(true));
}

TEST(TheEnd, ComesWithTwoPiecesOrMoreOfWhichNoneFits) {
    const std::vector<std::string> checker = {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#",
                                              "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"};
    struct Case {
        std::array<std::optional<int>, 3> tray;
        std::optional<int> parked;
        bool over;
        const char* what;
    };
    // No two holes of the checkerboard share a side, so the unit is the one piece here that fits.
    // The parked piece counts both ways: it makes up the two pieces an end needs, and with a unit
    // in the tray its own failure to fit does not end the round.
    const Case cases[] = {
        {{kSquare2, std::nullopt, std::nullopt}, std::nullopt, false, "one piece never ends it"},
        {{kSquare2, kSquare3, std::nullopt}, std::nullopt, true, "two that do not fit"},
        {{kSquare2, kSquare3, kBar2}, std::nullopt, true, "three that do not fit"},
        {{kSquare2, kSquare3, kUnit}, std::nullopt, false, "one of three fits"},
        {{kSquare2, std::nullopt, std::nullopt}, kBar2, true, "the parked piece counts"},
        {{kUnit, std::nullopt, std::nullopt}, kBar2, false, "the parked piece may not fit"},
    };
    for (const Case& c : cases) {
        // The end is worked out when the round is set up, before any move is made.
        Round round = RoundWith(checker, c.tray, 0, false, c.parked);
        EXPECT_EQ(round.over(), c.over) << c.what;
    }
}

TEST(TheEnd, RotateModeCountsEveryTurnOfEveryPiece) {
    // Only a standing bar fits: in rotate mode the lying one keeps the round going.
    const std::vector<std::string> rows = {".#######", ".#######", ".#######", "########",
                                           "########", "########", "########", "########"};
    // Two bars are needed, as a single piece would not end the round whatever the mode.
    EXPECT_TRUE(RoundWith(rows, {kBar3, kBar3, std::nullopt}, 2, false).over());
    Round round = RoundWith(rows, {kBar3, kBar3, std::nullopt}, 2, true);
    EXPECT_FALSE(round.over());
    // Turned off, nothing fits any more: switching rotate mode off ends the round.
    const rules::Outcome off = round.Apply(Move::SwitchRotateMode(false));
    EXPECT_TRUE(off.over);
    // The place is taken for a lying bar as well, but the finished round is the reason given, so
    // that check comes before the one on cells.
    EXPECT_EQ(round.Apply(Move::PlaceAt(0, 0, 0, 5)).refusal, Refusal::RoundOver);
    // The parking slot is empty, so this move would be legal if the round were not over.
    EXPECT_EQ(round.Apply(Move::ParkFrom(0)).refusal, Refusal::RoundOver)
        << "a finished round takes no more moves";
}

TEST(TheEnd, TheBonusIsClaimedOnceAtTheEndAndOnlyAsTheSliderPays) {
    const std::vector<std::string> full(8, "########");
    Round playing = RoundWith(EmptyRows(), {kUnit, kUnit, kUnit});
    EXPECT_EQ(playing.Apply(Move::ClaimBonus(500)).refusal, Refusal::RoundNotOver);
    // A board set up full keeps its complete lines, since lines are not cleared at the start, so
    // not even a unit fits and the round is over at once.
    Round over = RoundWith(full, {kUnit, kUnit, kUnit});
    ASSERT_TRUE(over.over());
    // A refused amount does not use up the claim: the 250 after it is still accepted.
    EXPECT_EQ(over.Apply(Move::ClaimBonus(501)).refusal, Refusal::NotABonus);
    EXPECT_TRUE(over.Apply(Move::ClaimBonus(250)).ok());
    // Nothing was placed in this round, so the score is the bonus alone, without a combo on top.
    EXPECT_EQ(over.score(), 250);
    EXPECT_EQ(over.Apply(Move::ClaimBonus(50)).refusal, Refusal::BonusClaimed);
}

}  // namespace
