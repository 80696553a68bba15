// A round's record: its text, what the reader refuses, and playing it back.
#include "rules/Record.h"
#include "rules_fixture.h"

namespace {

using namespace rulestest;
using rules::Move;
using rules::Record;

// A short round on seed 3: its pieces placed wherever they fit first, one parked, taken out
// again and placed, with rotate mode switched on and a turned drop.
Record PlayedRecord() {
    Record record;
    // Seed 3, deal position 0, two rotations and rotate mode off. The refusal cases further down
    // search the text for these values, so a change here has to be made there too.
    record.start = {3, 0, 2, false};
    rules::Round round = record.Begin(Standard());
    std::int64_t ms = 0;
    // Applies a move to the live round and enters it in the record. The time is raised before it
    // is stored, so the moves stand at 700, 1400, 2100 and so on. A refused move fails the test
    // but is still entered.
    auto make = [&](const Move& move) {
        const rules::Outcome out = round.Apply(move);
        EXPECT_TRUE(out.ok()) << rules::Why(out.refusal);
        record.moves.push_back({ms += 700, move});
    };
    // Looks for the place on the grid as it is now, so each piece goes around those already down.
    // The assertion leaves just this lambda, not the function around it.
    auto placeFirstFit = [&](int from, int turns) {
        const rules::Shape& shape = round.ShapeOf(*round.PieceAt(from), turns);
        const rules::Grid::Search where = round.grid().Find(shape);
        ASSERT_GT(where.count, 0);
        make(Move::PlaceAt(from, turns, where.place.x, where.place.y));
    };
    placeFirstFit(0, 0);
    make(Move::ParkFrom(1));
    make(Move::TakeParked());
    placeFirstFit(Move::Loose(0), 0);
    make(Move::SwitchRotateMode(true));
    // A piece with a turnCycle of 0 has no other turn, and asking for turn 1 would be refused.
    const int turns = Standard()[round.tray(2)->kind].turnCycle > 0 ? 1 : 0;
    placeFirstFit(2, turns);
    make(Move::GrantOf(500, 3));
    // Taken after the last move, so that it covers all seven.
    record.score = round.score();
    return record;
}

TEST(Records, ReadBackWhatTheyWrite) {
    const Record record = PlayedRecord();
    std::string why;
    const std::optional<Record> read = Record::Parse(record.Text(), Standard(), why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(*read, record);

    // The second record starts from a position instead of a deal, with an empty tray slot, a
    // turned parked piece, a loose piece and a score, so that those parts of the text are read
    // back as well.
    Record fromPosition = record;
    fromPosition.from =
        rules::Round::Position{Board({"#.......", "........", "........", "........", "........",
                                      "........", "........", "..##...."}),
                               {PieceOf(kL, 2), std::nullopt, PieceOf(kUnit)},
                               PieceOf(kS, 1),
                               {PieceOf(kBar2)},
                               120};
    // The moves were made from the seed's opening and do not belong to this position.
    fromPosition.moves.clear();
    const std::optional<Record> position = Record::Parse(fromPosition.Text(), Standard(), why);
    ASSERT_TRUE(position) << why;
    EXPECT_EQ(*position, fromPosition);
}

TEST(Records, PlayBackToTheScoreTheyCounted) {
    const Record record = PlayedRecord();
    const rules::Replay replay = rules::PlayBack(record, Standard());
    ASSERT_TRUE(replay.ok()) << rules::Why(replay.why);
    EXPECT_EQ(replay.made, record.moves.size());
    EXPECT_EQ(replay.round.score(), *record.score);
    // Two at the start, one spent on the turned drop, three granted: 4. This relies on seed 3
    // dealing a piece that can turn into the third slot; with one that cannot, nothing would be
    // charged and the count would be 5.
    EXPECT_EQ(replay.round.rotationsLeft(), 2 - 1 + 3);
}

TEST(Records, AMoveChangedToAnIllegalOneIsRefusedAtThatMove) {
    Record record = PlayedRecord();
    // The fourth move places the taken piece: put it over the first one's cells instead.
    ASSERT_EQ(record.moves[3].move.kind, Move::Kind::Place);
    record.moves[3].move.x = record.moves[0].move.x;
    record.moves[3].move.y = record.moves[0].move.y;
    const rules::Replay replay = rules::PlayBack(record, Standard());
    ASSERT_FALSE(replay.ok());
    // The refused move is numbered from 1 while the moves are indexed from 0: index 3 is move 4,
    // with three made before it.
    EXPECT_EQ(*replay.refused, 4u);
    EXPECT_EQ(replay.made, 3u);
    EXPECT_EQ(replay.why, rules::Refusal::CellsTaken);
}

TEST(Records, TextsThatAreNotRecordsAreRefusedWithAReason) {
    const std::string good = PlayedRecord().Text();
    // Swaps the first occurrence in a text known to be good. The check that it is found matters:
    // if the format changed, the case would otherwise hand the reader an unchanged, valid text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The brackets balance, so the text is not merely cut short. A reader that called itself once
    // a level would go 100000 calls deep.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each replaced case changes one spot, so that change is what gets refused.
    // 18446744073709551616 is 2 to the 64th, one more than 64 bits hold. The second move stands at
    // 1400, and setting it to 100 puts it before the first one at 700.
    const struct {
        std::string text;
        const char* what;
    } cases[] = {
        {"", "empty"},
        {"[]", "not an object"},
        {"{\"version\":1", "cut short"},
        {replaced("\"version\":1", "\"version\":2"), "another version"},
        {replaced("\"seed\":\"3\"", "\"seed\":3"), "a seed as a number"},
        {replaced("\"seed\":\"3\"", "\"seed\":\"18446744073709551616\""), "a seed past 64 bits"},
        {replaced("\"deal\":0", "\"deal\":-1"), "a negative deal position"},
        {replaced("\"deal\":0", "\"deal\":99999999999"), "a deal position too far on"},
        {replaced("\"rotations\":2", "\"rotations\":1e400"), "a number past any double"},
        {replaced("\"rotations\":2", "\"rotations\":2.5"), "a fractional number"},
        {replaced("\"rotate\":false", "\"rotate\":0"), "rotate not a boolean"},
        {replaced("\"width\":8", "\"width\":9"), "a board past 64 cells"},
        {replaced("\"version\":1", "\"version\":1,\"version\":1"), "a repeated key"},
        {replaced("\"place\",0", "\"jump\",0"), "a move of another kind"},
        {replaced("[700,\"place\",0", "[700,\"place\",0,0"), "a move with a field too many"},
        {replaced("[700,", "[-700,"), "a move before the round"},
        {replaced("[1400,", "[100,"), "a move going back in time"},
        {replaced("\"park\",1", "\"park\",99"), "a piece that cannot exist"},
        {replaced("\"rotate\",true", "\"rotate\",NaN"), "a bare NaN"},
        {deep, "deep nesting"},
        {std::string(Record::kMaxText + 1, ' '), "too long"},
    };
    for (const auto& c : cases) {
        // Declared anew for each case, so a reason left by the case before cannot pass for this
        // one's.
        std::string why;
        EXPECT_FALSE(Record::Parse(c.text, Standard(), why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(Records, APositionTheCatalogueCannotHoldIsRefused) {
    Record record;
    // An empty board with a unit in the first slot. In the text the piece begins with its key and
    // its turn, "3:0:", and an empty cell is "-", which is what the cases below alter.
    record.from = rules::Round::Position{Board(EmptyRows()), {PieceOf(kUnit), {}, {}}, {}, {}, 0};
    const std::string good = record.Text();
    const struct {
        std::string from, to;
        const char* what;
    } cases[] = {
        {"\"3:0:", "\"14:0:", "a key past the catalogue"},
        {"\"3:0:", "\"3:1:", "a turn the unit cannot take"},
        {"\"board\":\"-,", "\"board\":\"", "a cell short"},
        {"\"board\":\"-,", "\"board\":\"zz,", "a cell that is not a colour"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        const std::size_t at = text.find(c.from);
        // Has to stop the test here, since replace throws when it is given npos as the position.
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, c.from.size(), c.to);
        std::string why;
        EXPECT_FALSE(Record::Parse(text, Standard(), why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

}  // namespace
