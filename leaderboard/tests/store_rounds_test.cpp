// Both stores' rounds: tickets, the boards players see with their neighbourhoods, hidden and
// removed players, and what is dropped in time.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>

#include "Store.h"
#include "store_fixture.h"

namespace {

using lb::Period;

// Adds booking of rounds to the fixture. A period is a key and the time in milliseconds until
// which it is kept, where 0 sets no end.
class StoreRoundsTest : public lbtest::StoreFixture {
  protected:
    // Returns one standing per period, in the order given. The time passed is 0, so cases that
    // need the real clock call the store directly.
    std::vector<lb::Standing> Book(const std::string& id, std::int64_t score,
                                   std::vector<Period> periods = {{"daily:2026-12-25", 0}}) {
        return Await(store().Book("dev", id, score, std::move(periods), 0));
    }
    static std::int64_t WallMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

TEST_P(StoreRoundsTest, ATicketIsReadAsSavedAndUsedOnce) {
    // The seed is 2^64 - 1, which fits neither a signed 64-bit integer, SQLite's widest, nor a
    // double without loss.
    lb::Ticket t{"t0123", "alice",       18446744073709551615ull, true, "2026-12-25",
                 4,       1798200000000, 1798246800000,           false};
    Await(store().SaveTicket("dev", t, 86400000));
    EXPECT_EQ(Await(store().ReadTicket("dev", "t0123")), t) << "a seed of 64 bits whole";
    EXPECT_FALSE(Await(store().ReadTicket("production", "t0123")));
    EXPECT_TRUE(Await(store().UseTicket("dev", "t0123")));
    EXPECT_FALSE(Await(store().UseTicket("dev", "t0123"))) << "once";
    EXPECT_TRUE(Await(store().ReadTicket("dev", "t0123"))->used);
    // The first value offered under a name stays, and later callers get it back whatever they
    // offer.
    EXPECT_EQ(Await(store().SharedValue("daily-secret", "first")), "first");
    EXPECT_EQ(Await(store().SharedValue("daily-secret", "second")), "first") << "one for all";
}

TEST_P(StoreRoundsTest, EachPeriodKeepsThePlayersBest) {
    const std::vector<Period> periods = {{"daily:2026-12-25", 0}, {"best:all", 0}};
    auto first = Book("alice", 300, periods);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].best, 300);
    EXPECT_EQ(first[0].rank, 1);
    Book("bob", 500, periods);
    // This booking leaves out the 25th and adds the 26th. On the new day 100 is alice's first
    // score, while on best:all her 300 stands, now second to bob's 500.
    auto lower = Book("alice", 100, {{"daily:2026-12-26", 0}, {"best:all", 0}});
    EXPECT_EQ(lower[0].best, 100) << "a new day";
    EXPECT_EQ(lower[1].best, 300) << "a lower round changes nothing";
    EXPECT_EQ(lower[1].rank, 2);
    Await(store().SetName("dev", "bob", "Bob"));
    auto top = Await(store().ReadBoard("dev", "best:all", 10));
    ASSERT_EQ(top.entries.size(), 2u);
    EXPECT_EQ(top.entries[0], (lb::Entry{"bob", 500, 1, "Bob"}));
    // No name was set for alice, so hers reads as empty.
    EXPECT_EQ(top.entries[1], (lb::Entry{"alice", 300, 2, ""}));
    EXPECT_EQ(Count("dev", "scores"), 0) << "apart from the score board";
    EXPECT_EQ(Await(store().ReadBoard("dev", "daily:2026-12-26", 10)).count, 1);
}

// Neighbourhoods against a sorted model, with runs of equal scores (ranked by greater id), at
// the top, at the bottom and in between.
TEST_P(StoreRoundsTest, NeighbourhoodsMatchASortedModel) {
    // The fixed seed gives the same players and scores in every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::map<std::string, std::int64_t> model;
    for (int i = 0; i < 40; ++i) {
        std::string id = "p" + std::to_string(random() % 1000);
        std::int64_t score = static_cast<std::int64_t>(random() % 6) * 100;  // many ties
        Book(id, score);
        // A new id starts at 0 in the map, which is right as a first best because no score here is
        // negative.
        model[id] = std::max(model[id], score);
    }
    std::vector<std::pair<std::int64_t, std::string>> sorted;
    for (const auto& [id, score] : model) sorted.emplace_back(score, id);
    // Sorting through reverse iterators puts the greatest pair first: higher score, then greater
    // id, which is the stores' rank order. Index 0 is therefore rank 1.
    std::sort(sorted.rbegin(), sorted.rend());
    const int size = static_cast<int>(sorted.size());
    // 0 asks for the player alone, 2 for a window cut off at either end, and 50 for more than the
    // at most 40 players, hence the whole board.
    for (int n : {0, 2, 50}) {
        for (int at = 0; at < size; ++at) {
            auto read = Await(store().ReadAround("dev", "daily:2026-12-25", sorted[at].second, n));
            ASSERT_TRUE(read.me) << sorted[at].second;
            EXPECT_EQ(read.me->rank, at + 1);
            EXPECT_EQ(read.count, size);
            std::vector<std::string> expected, got;
            // The window is clamped, not shifted, at the ends: for at = 1 and n = 2, k runs from 0
            // to 3, giving ranks 1 to 4 with one player above and two below.
            for (int k = std::max(0, at - n); k <= std::min(size - 1, at + n); ++k) {
                expected.push_back(sorted[k].second + "@" + std::to_string(k + 1));
            }
            for (const auto& e : read.entries) {
                got.push_back(e.playerId + "@" + std::to_string(e.rank));
            }
            EXPECT_EQ(got, expected) << "n " << n << ", rank " << at + 1;
        }
    }
    // An unknown player gets no neighbours either, rather than some default part of the board.
    auto nobody = Await(store().ReadAround("dev", "daily:2026-12-25", "nobody", 5));
    EXPECT_FALSE(nobody.me);
    EXPECT_TRUE(nobody.entries.empty());
}

// Hiding moves a player's bests aside and showing them puts them back, only on the periods
// still kept; rounds booked while hidden count once shown.
TEST_P(StoreRoundsTest, AHiddenPlayersBestsComeBackWhenShown) {
    // SetHidden reports whether the player exists, so both need an account first; "nobody" below
    // has none and gets false.
    for (const char* id : {"alice", "bob"}) Await(store().CreatePlayer("dev", id, "h"));
    const std::vector<Period> periods = {{"daily:2026-12-25", 0}, {"best:all", 0}};
    Book("alice", 200, periods);
    Book("bob", 300, periods);
    EXPECT_TRUE(Await(store().SetHidden("dev", "bob", true, periods, 0)));
    EXPECT_FALSE(Await(store().SetHidden("dev", "nobody", true, periods, 0)));
    // A hidden player's booking still raises the best, here from 300 to 400, but the standing
    // carries no rank because bob is on no board.
    auto hidden = Book("bob", 400, periods);
    EXPECT_EQ(hidden[1].best, 400);
    EXPECT_FALSE(hidden[1].rank);
    for (const Period& p : periods) {
        auto top = Await(store().ReadBoard("dev", p.key, 10));
        EXPECT_EQ(top.count, 1) << p.key;
        EXPECT_EQ(top.entries.at(0).playerId, "alice") << p.key;
        EXPECT_FALSE(Await(store().ReadAround("dev", p.key, "bob", 3)).me) << p.key;
    }
    // The day is no longer kept when bob is shown again: only best comes back.
    EXPECT_TRUE(Await(store().SetHidden("dev", "bob", false, {{"best:all", 0}}, 0)));
    EXPECT_EQ(Await(store().ReadBoard("dev", "daily:2026-12-25", 10)).count, 1);
    auto best = Await(store().ReadAround("dev", "best:all", "bob", 1));
    ASSERT_TRUE(best.me);
    // 400 rather than 300 shows that the round booked while hidden was kept along with the bests
    // moved aside.
    EXPECT_EQ(best.me->score, 400);
    EXPECT_EQ(best.me->rank, 1);
    // Bob is first, so there is nobody above him, and one neighbour each way gives just bob and
    // alice.
    EXPECT_EQ(best.entries.size(), 2u);
    // The 10 does not lower his best of 400, so he stays ahead of alice's 200.
    EXPECT_EQ(Book("bob", 10, periods)[1].rank, 1) << "shown: booked on the boards again";
}

// Carol gets a token, a score, rounds, a name and a ticket, and each kind but the name is looked
// up again after her removal. Dave stays, to show that the others' data and ranks survive.
TEST_P(StoreRoundsTest, ARemovedPlayerLeavesNothing) {
    Await(store().CreatePlayer("dev", "carol", "carols-hash"));
    Await(store().CreatePlayer("dev", "dave", "daves-hash"));
    EXPECT_EQ(Await(store().PlayerOfToken("dev", "carols-hash")), "carol");
    Submit("scores", "carol", 70);
    Submit("scores", "dave", 60);
    Book("carol", 90, {{"daily:2026-12-25", 0}, {"best:all", 0}});
    Book("dave", 80, {{"best:all", 0}});
    Await(store().SetName("dev", "carol", "Carol"));
    Await(store().SaveTicket("dev", {"t1", "carol", 5, false, "", 0, 1, 2, false}, 86400000));
    // The caller names the boards and periods to clear; the account, its token and the ticket go
    // without being listed.
    EXPECT_TRUE(Await(store().RemovePlayer("dev", "carol", {"scores"},
                                           {{"daily:2026-12-25", 0}, {"best:all", 0}})));
    EXPECT_FALSE(Await(store().TokenHash("dev", "carol")));
    EXPECT_FALSE(Await(store().PlayerOfToken("dev", "carols-hash")));
    EXPECT_FALSE(Await(store().ReadTicket("dev", "t1")));
    EXPECT_FALSE(EntryOf("carol"));
    // Dave was second with 60 behind carol's 70, so rank 1 shows that she no longer counts in the
    // ranking.
    EXPECT_EQ(EntryOf("dave")->rank, 1);
    EXPECT_EQ(Count("dev", "scores"), 1);
    EXPECT_EQ(Await(store().ReadBoard("dev", "daily:2026-12-25", 10)).count, 0);
    auto best = Await(store().ReadBoard("dev", "best:all", 10));
    ASSERT_EQ(best.entries.size(), 1u);
    EXPECT_EQ(best.entries[0].playerId, "dave");
    EXPECT_EQ(best.entries[0].rank, 1);
    // A second removal finds no such player and says so.
    EXPECT_FALSE(Await(store().RemovePlayer("dev", "carol", {}, {})));
}

// A finished period and an old ticket go once their time has passed: by SQLite's own sweep,
// by Redis's expiry.
TEST_P(StoreRoundsTest, FinishedPeriodsAndOldTicketsAreDropped) {
    const std::int64_t now = WallMs();
    Await(
        store().Book("dev", "alice", 10, {{"daily:2026-11-01", now + 300}, {"best:all", 0}}, now));
    // The ticket is given a lifetime of 300 ms, whereas the period above is given a point in time,
    // now + 300; both run out at about the same moment.
    Await(store().SaveTicket("dev", {"t9", "alice", 1, false, "", 0, now, now + 1, false}, 300));
    // The period has to be seen before its time is up, or the zero awaited below could also mean
    // that the booking never landed.
    ASSERT_EQ(Await(store().ReadBoard("dev", "daily:2026-11-01", 10)).count, 1);
    EXPECT_TRUE(lbtest::WaitFor(
        [&] {
            // Each attempt passes the current time, since a sweep at the starting time would find
            // nothing finished yet.
            Await(store().DropExpired("dev", WallMs()));
            return Await(store().ReadBoard("dev", "daily:2026-11-01", 10)).count == 0 &&
                   !Await(store().ReadTicket("dev", "t9"));
        },
        10));
    EXPECT_EQ(Await(store().ReadBoard("dev", "best:all", 10)).count, 1) << "best is kept";
}

// The parameter picks the store in SetUp and is also the suffix of the test's name, so it may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, StoreRoundsTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

}  // namespace
