// What the server reads of rounds before any store sees them: records against their tickets,
// the calendar of the boards, and the small parsers of the new requests.
#include <gtest/gtest.h>

#include <functional>

#include "Calendar.h"
#include "Requests.h"
#include "Verify.h"
#include "round_player.h"

namespace {

using lb::RoundTerms;
using lb::VerifyRound;
using rules::Move;
using rules::Record;

// Shared by the tickets and the rounds played, so that they match unless a case changes the seed
// on purpose.
constexpr std::uint64_t kSeed = 424242;

// A ticket for a normal round. The case that brings 1001 rotations goes just past the 1000 given
// here.
RoundTerms Normal() {
    return {kSeed, false, 0, 1000};
}

// A ticket for a daily round. The record must start with exactly these rotations: the honest
// normal round is refused against Daily(4).
RoundTerms Daily(int rotations) {
    return {kSeed, true, rotations, 1000};
}

// A move put in before move `at` (from 0), at the same time as the one before it.
void Insert(Record& record, size_t at, const Move& move) {
    // Taking over the time of the move before keeps the times in order. At 0 there is none before,
    // so the time is 0.
    const std::int64_t ms = at == 0 ? 0 : record.moves[at - 1].ms;
    record.moves.insert(record.moves.begin() + static_cast<std::ptrdiff_t>(at), {ms, move});
}

TEST(VerifyRound, AnHonestRoundIsVerifiedWithItsScore) {
    const Record honest = lbtest::RoundPlayer().Play(kSeed);
    // The moves put in at 3 and 4 below need a round that long, so a short one stops the test
    // here.
    ASSERT_GT(honest.moves.size(), 20u);
    ASSERT_GT(*honest.score, 0);
    auto verdict = VerifyRound(honest.Text(), Normal());
    EXPECT_TRUE(verdict.ok()) << verdict.refusal;
    EXPECT_EQ(verdict.score, *honest.score);
    EXPECT_EQ(verdict.moves, honest.moves.size());

    // The slider's bonus after the end counts; rotations-only grants of a normal round too.
    Record rewarded = honest;
    // The bonus comes half a second after the last move. The claim must rise by the same 250,
    // because the score is compared with what the moves give.
    rewarded.moves.push_back({rewarded.moves.back().ms + 500, Move::ClaimBonus(250)});
    // Both grants carry 0 points, so the claimed score rises by the bonus alone. The second goes
    // in right behind the first and takes rotations away, which is accepted as well.
    Insert(rewarded, 3, Move::GrantOf(0, 14));
    Insert(rewarded, 4, Move::GrantOf(0, -2));
    rewarded.score = *honest.score + 250;
    verdict = VerifyRound(rewarded.Text(), Normal());
    EXPECT_TRUE(verdict.ok()) << verdict.refusal;
    EXPECT_EQ(verdict.score, *honest.score + 250);

    // The round is played with the 4 rotations its ticket names.
    const Record daily = lbtest::RoundPlayer().Play(kSeed, 4);
    EXPECT_TRUE(VerifyRound(daily.Text(), Daily(4)).ok());
}

// Every way a record may be forged or damaged, with the reason the game logs.
TEST(VerifyRound, AForgedRoundIsRefusedWithItsReason) {
    const Record honest = lbtest::RoundPlayer().Play(kSeed);
    // Each case changes a copy of the honest record and checks it against its own terms. Reasons
    // count moves from 1: the one put in at index 2 is reported as move 3.
    struct Case {
        const char* what;
        std::function<void(Record&)> forge;
        RoundTerms terms;
        std::string refusal;  // the start of the reason; empty: any
    } cases[] = {
        {"the first piece placed one column over", [](Record& r) { r.moves[0].move.x += 1; },
         Normal(), ""},
        {"a move never made", [](Record& r) { Insert(r, 2, Move::TakeParked()); }, Normal(),
         "move 3 refused: there is no piece there"},
        {"more points claimed", [](Record& r) { *r.score += 10; }, Normal(),
         "the score claimed is not the one the moves give"},
        {"no score claimed", [](Record& r) { r.score.reset(); }, Normal(),
         "the score claimed is not the one the moves give"},
        {"a bonus of 501",
         [](Record& r) {
             // The claim rises by the same 501, so the score still agrees and only the slider's
             // limit can refuse the round.
             r.moves.push_back({r.moves.back().ms, Move::ClaimBonus(501)});
             *r.score += 501;
         },
         Normal(),
         "move " + std::to_string(honest.moves.size() + 1) +
             " refused: the reward slider pays no such bonus"},
        {"two bonuses",
         [](Record& r) {
             // The refusal names the second bonus, at size + 2, so the first 500 passed: it is the
             // repetition that is refused, not the amount.
             r.moves.push_back({r.moves.back().ms, Move::ClaimBonus(500)});
             r.moves.push_back({r.moves.back().ms, Move::ClaimBonus(500)});
             *r.score += 1000;
         },
         Normal(), "move " + std::to_string(honest.moves.size() + 2) + " refused: "},
        {"points granted", [](Record& r) { Insert(r, 0, Move::GrantOf(5, 0)); }, Normal(),
         "a grant is not a move of a verified round"},
        {"fifteen rotations granted", [](Record& r) { Insert(r, 0, Move::GrantOf(0, 15)); },
         Normal(), "a grant is not a move of a verified round"},
        {"a round cut short", [](Record& r) { r.moves.resize(r.moves.size() / 2); }, Normal(),
         "the round is not over"},
        {"another seed", [](Record& r) { r.start.seed += 1; }, Normal(),
         "the record is not for this ticket's seed"},
        {"a later deal", [](Record& r) { r.start.position = 3; }, Normal(),
         "the record is not for this ticket's seed"},
        {"a round taken up at a position",
         [](Record& r) { r.from = r.Begin(rules::Catalogue::Standard()).position(); }, Normal(),
         "the round does not start fresh"},
        {"too many rotations brought", [](Record& r) { r.start.rotations = 1001; }, Normal(),
         "the round starts with rotations the ticket does not give"},
        {"a daily round with other rotations", [](Record&) {}, Daily(4),
         "the round starts with rotations the ticket does not give"},
        {"a narrower board", [](Record& r) { r.width = 4; }, Normal(),
         "the round is not on the game's board"},
    };
    for (const Case& c : cases) {
        // A new copy each time, so no case sees the changes of another.
        Record forged = honest;
        c.forge(forged);
        auto verdict = VerifyRound(forged.Text(), c.terms);
        EXPECT_FALSE(verdict.ok()) << c.what;
        // rfind from position 0 tests for a prefix, and an empty prefix fits every reason. EXPECT
        // lets the remaining cases run after a failure.
        EXPECT_EQ(verdict.refusal.rfind(c.refusal, 0), 0u) << c.what << ": " << verdict.refusal;
    }
    Record daily = lbtest::RoundPlayer().Play(kSeed, 4);
    // One rotation is enough to refuse a daily round, while the normal round above was granted 14.
    Insert(daily, 1, Move::GrantOf(0, 1));
    EXPECT_EQ(VerifyRound(daily.Text(), Daily(4)).refusal,
              "a grant is not a move of a verified round")
        << "a daily round is the same for everyone";
    // Empty text, broken JSON, a list, an object with only a version, and null: each comes back as
    // a refusal with this prefix, not as an exception.
    for (const std::string text : {"", "{", "[]", "{\"version\":1}", "null"}) {
        EXPECT_EQ(VerifyRound(text, Normal()).refusal.rfind("not a record: ", 0), 0u) << text;
    }
}

TEST(Calendar, DaysWeeksAndTimesReadAndWriteAlike) {
    // ISO weeks start on Monday and belong to the year of their Thursday. 2027-01-01 is a Friday
    // whose Thursday is 2026-12-31, hence 2026-W53; 2024-12-30 is a Monday whose Thursday falls in
    // 2025, hence 2025-W01.
    struct Week {
        const char* day;
        const char* week;
    } weeks[] = {{"2026-12-25", "2026-W52"}, {"2027-01-01", "2026-W53"},
                 {"2027-01-04", "2027-W01"}, {"2021-01-03", "2020-W53"},
                 {"2024-12-30", "2025-W01"}, {"1970-01-01", "1970-W01"}};
    for (const Week& w : weeks) {
        auto day = lb::ParseDay(w.day);
        ASSERT_TRUE(day) << w.day;
        EXPECT_EQ(lb::DayText(*day), w.day);
        EXPECT_EQ(lb::WeekText(*day), w.week) << w.day;
        auto monday = lb::ParseWeek(w.week);
        ASSERT_TRUE(monday) << w.week;
        EXPECT_EQ(lb::WeekText(*monday), w.week);
        // The Monday is at most six days before the day: 2026-12-25 belongs to Monday the 21st.
        // For 1970-W01 it is 1969-12-29, earlier than any day ParseDay takes.
        EXPECT_LE(*monday, *day);
        EXPECT_GT(*monday + 7, *day);
    }
    // Whether week 53 exists depends on the year: 2026 has one, 2025 does not. The others fail on
    // the number or on the spelling.
    for (const char* bad : {"2025-W53", "2026-W00", "2026-W54", "2026W52", "2026-w52"}) {
        EXPECT_FALSE(lb::ParseWeek(bad)) << bad;
    }
    // 2026 is no leap year; the others have a month 13, a trailing character, a day before 1970
    // and a year of two digits.
    for (const char* bad : {"2026-02-29", "2026-13-01", "2026-12-25x", "1969-12-31", "26-12-25"}) {
        EXPECT_FALSE(lb::ParseDay(bad)) << bad;
    }
    EXPECT_EQ(lb::ParseTime("2026-12-25T00:00:00Z"), *lb::ParseDay("2026-12-25") * lb::kMsPerDay);
    // The offset is taken off: 01:00 at +01:00 is midnight UTC.
    EXPECT_EQ(lb::ParseTime("2026-12-25T01:00:00+01:00"), lb::ParseTime("2026-12-25T00:00:00Z"));
    // The digits are a decimal fraction, so .5 is 500 ms and not 5.
    EXPECT_EQ(lb::ParseTime("2026-12-25T00:00:00.5Z"),
              *lb::ParseTime("2026-12-25T00:00:00Z") + 500);
    // Milliseconds are cut off, not rounded, so .999 does not carry into the next day.
    EXPECT_EQ(lb::TimeText(*lb::ParseTime("2026-12-25T23:59:59.999Z")), "2026-12-25T23:59:59Z");
    // Hour 24, no zone, a point without digits, an offset with a one-digit hour, and a moment that
    // lands a minute before 1970 once its offset is taken off.
    for (const char* bad : {"2026-12-25T24:00:00Z", "2026-12-25T10:00:00", "2026-12-25T10:00:00.Z",
                            "2026-12-25T10:00:00+1:00", "1970-01-01T00:00:00+00:01"}) {
        EXPECT_FALSE(lb::ParseTime(bad)) << bad;
    }
}

// What a store may hold: every day and week not yet dropped, and best; nothing older.
TEST(Calendar, KeptPeriodsAreThoseNotYetDropped) {
    const std::int64_t now = *lb::ParseTime("2026-12-25T12:00:00Z");
    auto kept = lb::KeptPeriods(now, 30);
    int days = 0, weeks = 0, best = 0;
    for (const auto& p : kept) {
        EXPECT_LE(p.startMs, now) << p.Key();
        if (p.board != "best") {
            EXPECT_GT(p.DropAtMs(30), now) << p.Key();
        }
        days += p.board == "daily";
        weeks += p.board == "weekly";
        best += p.board == "best";
    }
    // From November 25 to December 25. The 25th of November ended at midnight and is dropped 30
    // days later, at the start of December 26; the day before it went at the start of December 25,
    // twelve hours ago.
    EXPECT_EQ(days, 31) << "today and the 30 days before";
    // The current week began on December 21. The four before it ended on December 21, 14 and 7 and
    // November 30; the one that ended on November 23 was dropped on December 23.
    EXPECT_EQ(weeks, 5) << "this week and the four that ended within 30 days";
    EXPECT_EQ(best, 1);
    const lb::BoardPeriod yesterday = lb::DailyPeriod(lb::DayOf(now) - 1);
    EXPECT_EQ(yesterday.Key(), "daily:2026-12-24");
    // The 30 days run from the end of the period, not from its start: the 24th ends at midnight on
    // the 25th, and 30 days later is January 24.
    EXPECT_EQ(yesterday.DropAtMs(30), *lb::ParseTime("2027-01-24T00:00:00Z"));
}

TEST(Requests, QueriesNamesAndLimitsAreCheckedWhereTheyEnter) {
    // The pairs sit on both sides of each limit: `limit` from 1 to 1000 and `n` from 0 to 50. A
    // day and a week exclude each other.
    struct Query {
        const char* text;
        std::string refusal;  // empty: taken
    } queries[] = {
        {"", ""},
        {"limit=10", ""},
        {"around=me&n=0", ""},
        {"around=me&n=50&date=2026-12-25", ""},
        {"week=2026-W52&limit=1000", ""},
        {"limit=0", "limit"},
        {"limit=1001", "limit"},
        {"around=you", "around"},
        {"around=me&n=51", "n must"},
        {"around=me&n=-1", "n must"},
        {"date=2026-12-32", "date"},
        {"week=2026-52", "week"},
        {"date=2026-12-25&week=2026-W52", "not both"},
    };
    for (const Query& q : queries) {
        lb::BoardQuery read;
        std::string why = lb::ReadBoardQuery(q.text, read);
        if (q.refusal.empty()) {
            EXPECT_EQ(why, "") << q.text;
        } else {
            // The reason only has to contain the word, so its wording can change as long as it
            // names the parameter at fault.
            EXPECT_NE(why.find(q.refusal), std::string::npos) << q.text << ": " << why;
        }
    }
    lb::BoardQuery read;
    // The order of the parameters does not matter, and the value of `n` ends up in `around`.
    ASSERT_EQ(lb::ReadBoardQuery("n=3&around=me&limit=7", read), "");
    EXPECT_EQ(read.around, 3);
    EXPECT_EQ(read.limit, 7);

    // The first and last are the shortest and longest allowed, 3 and 16 characters; blanks are
    // fine inside.
    for (const char* good : {"Ann", "Bob the Great", "x_y-z 1", "ABCDEFGHIJKLMNOP"}) {
        EXPECT_TRUE(lb::ValidDisplayName(good)) << good;
    }
    // One too short, one too long, blanks at either end, then a letter beyond ASCII, markup and
    // control characters.
    for (const char* bad :
         {"Al", " Ann", "Ann ", "ABCDEFGHIJKLMNOPQ", "Zoë", "a<b>c", "tab\there", "new\nline"}) {
        EXPECT_FALSE(lb::ValidDisplayName(bad)) << bad;
    }
    // "Player " takes 7 characters, which leaves 4 for the number.
    EXPECT_EQ(lb::DefaultName("p0123456789abcdef0123456789abcdef").size(), 11u);
    EXPECT_EQ(lb::DefaultName("p1"), lb::DefaultName("p1")) << "the same everywhere";
    EXPECT_EQ(lb::DefaultName(""), "Player " + std::to_string(2166136261u % 10000));

    // The larger limit is for sending in one round's record; a query behind the id changes
    // nothing.
    EXPECT_EQ(lb::BodyLimit("PUT", "/v1/dev/rounds/t0"), lb::kMaxRecordBytes);
    EXPECT_EQ(lb::BodyLimit("PUT", "/v1/dev/rounds/t0?x=1"), lb::kMaxRecordBytes);
    // A missing or empty id, an extra segment, an empty environment, another version or another
    // resource all fall back to the ordinary limit. So does another method, below.
    for (const char* target : {"/v1/dev/rounds", "/v1/dev/rounds/", "/v1/dev/rounds/t0/x",
                               "/v1//rounds/t0", "/v2/dev/rounds/t0", "/v1/dev/players/p1"}) {
        EXPECT_EQ(lb::BodyLimit("PUT", target), lb::kMaxBodyBytes) << target;
    }
    EXPECT_EQ(lb::BodyLimit("POST", "/v1/dev/rounds/t0"), lb::kMaxBodyBytes);
}

}  // namespace
