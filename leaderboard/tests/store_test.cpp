/*
 * Checks how the stores keep scores, rank players, separate environments and take parallel writes,
 * running each StoreTest case once on SQLite and once on Redis through the shared fixture. The
 * plain tests after them need no parameter: one tries addresses that must be refused, and two open
 * a SqliteStore directly on a file they control. Those two drive the store's coroutines on a loop
 * of their own, since the fixture's thread is not there to do it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>
#include <random>
#include <thread>

#include "SqliteStore.h"
#include "Store.h"
#include "store_fixture.h"
#include "test_support.h"

namespace {

using StoreTest = lbtest::StoreFixture;

// SubmitScore returns the player's best after the call, not the score just sent, so a lower score
// gets the old best back.
TEST_P(StoreTest, KeepsEachPlayersHighestScore) {
    EXPECT_EQ(Submit("scores", "alice", 300), 300);
    EXPECT_EQ(Submit("scores", "alice", 120), 300) << "lower is ignored";
    EXPECT_EQ(Submit("scores", "alice", 301), 301);
    // Redis holds sorted-set scores as doubles, which represent each whole number exactly up to
    // this one but not the next.
    EXPECT_EQ(Submit("scores", "big", 9007199254740992LL), 9007199254740992LL)
        << "2^53 is kept exactly";
    EXPECT_EQ(EntryOf("alice")->score, 301);
    EXPECT_FALSE(EntryOf("nobody"));
}

TEST_P(StoreTest, RanksHighestFirstAndEqualScoresByGreaterIdFirst) {
    for (auto [id, score] : std::vector<std::pair<std::string, long long>>{
             {"a", 50}, {"b", 70}, {"c", 50}, {"d", 10}, {"e", 70}}) {
        Submit("scores", id, score);
    }
    auto top = Await(store().ReadTop("dev", "scores", 10));
    std::vector<std::string> order;
    for (const auto& e : top.entries) order.push_back(e.playerId + ":" + std::to_string(e.rank));
    // e and b share 70 and c and a share 50; within each pair the greater id comes first. Equal
    // scores still get ranks of their own, so no number is shared or skipped.
    EXPECT_EQ(order, (std::vector<std::string>{"e:1", "b:2", "c:3", "a:4", "d:5"}));
    // A single player's rank must agree with the position in the list.
    for (const auto& e : top.entries) EXPECT_EQ(EntryOf(e.playerId)->rank, e.rank) << e.playerId;
    EXPECT_EQ(Await(store().ReadTop("dev", "scores", 2)).entries.size(), 2u);
    EXPECT_EQ(top.count, 5);
    // 60 lies below both 70s and above both 50s, so d moves from fifth to third.
    Submit("scores", "d", 60);
    EXPECT_EQ(EntryOf("d")->rank, 3);
    EXPECT_EQ(Count("dev", "scores"), 5) << "a raised score is no new player";
}

// Ranks against a plain sorted model, with scores on every side of the buckets' edges (15,
// 16, 255, 256 ...), ties, and players raised across buckets.
TEST_P(StoreTest, EveryRankMatchesASortedModel) {
    std::mt19937_64 random(7);
    // The neighbouring values straddle 16, 16^2, 16^3, 16^4 and 16^10, the last being 2^40; 2^53
    // is the top.
    std::vector<std::int64_t> edges{0,         1,
                                    15,        16,
                                    17,        255,
                                    256,       4095,
                                    4096,      65535,
                                    65536,     (1LL << 40) - 1,
                                    1LL << 40, 9007199254740992LL};
    std::map<std::string, std::int64_t> model;
    for (int i = 0; i < 150; ++i) {
        // 150 submissions over at most 90 ids mean at least 60 go to a player who already has a
        // score, which exercises raises as well as ignored lower scores.
        std::string id = "p" + std::to_string(random() % 90);
        std::int64_t score = i % 3 == 0 ? edges[random() % edges.size()]
                                        : static_cast<std::int64_t>(random() % 70000);
        model[id] = std::max(model[id], score);
        EXPECT_EQ(Submit("scores", id, score), model[id]);
    }
    std::vector<std::pair<std::int64_t, std::string>> sorted;
    for (const auto& [id, score] : model) sorted.emplace_back(score, id);
    // Descending by score, then by id, so that ties fall in the stores' order.
    std::sort(sorted.rbegin(), sorted.rend());
    for (size_t i = 0; i < sorted.size(); ++i) {
        auto entry = EntryOf(sorted[i].second);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->rank, static_cast<std::int64_t>(i) + 1)
            << sorted[i].second << " with " << sorted[i].first;
    }
    // The limit exceeds the number of players, so the list must hold the entire model in the same
    // order as the ranks read one by one above.
    auto top = Await(store().ReadTop("dev", "scores", 1000));
    ASSERT_EQ(top.entries.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(top.entries[i].playerId, sorted[i].second);
    }
}

// The same id is used throughout, so a key that left out the environment or the board would make
// one of these values overwrite another.
TEST_P(StoreTest, EnvironmentsAndLeaderboardsAreSeparate) {
    Submit("scores", "alice", 10);
    Await(store().SubmitScore("production", "scores", "alice", 99));
    Submit("weekly", "alice", 5);
    EXPECT_EQ(EntryOf("alice")->score, 10);
    EXPECT_EQ(EntryOf("alice", "scores", "production")->score, 99);
    EXPECT_EQ(EntryOf("alice", "weekly")->score, 5);
    EXPECT_EQ(Count("production", "weekly"), 0);
    EXPECT_TRUE(Await(store().ReadTop("production", "weekly", 100)).entries.empty());

    EXPECT_TRUE(Await(store().CreatePlayer("dev", "alice", "hash-1")));
    // A refused creation must change nothing: hash-2 leads to no player, and alice keeps hash-1.
    EXPECT_FALSE(Await(store().CreatePlayer("dev", "alice", "hash-2"))) << "an id is taken once";
    EXPECT_EQ(Await(store().PlayerOfToken("dev", "hash-1")), "alice");
    EXPECT_FALSE(Await(store().PlayerOfToken("dev", "hash-2"))) << "a refused sign-up's token";
    EXPECT_TRUE(Await(store().CreatePlayer("production", "alice", "hash-3")));
    EXPECT_EQ(Await(store().TokenHash("dev", "alice")), "hash-1");
    // ReadPlayer brings the token hash along with the entry, and it too must come from the
    // environment asked for.
    EXPECT_EQ(Await(store().ReadPlayer("production", "scores", "alice")).tokenHash, "hash-3");
    EXPECT_FALSE(Await(store().TokenHash("dev", "bob")));
    EXPECT_TRUE(Await(store().Ready()));
}

// Eight threads write at once, each to 50 ids of its own and all to one shared id. Waiting in
// these threads is fine because the fixture's own thread runs the loop.
TEST_P(StoreTest, ConcurrentWritesAllLand) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                Submit("scores", "p" + std::to_string(t * 50 + i), i);
                Submit("scores", "shared", t * 50 + i);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Ids p0 to p399 plus the shared one make 401.
    EXPECT_EQ(Count("dev", "scores"), 401);
    // The greatest score sent is 7 * 50 + 49 = 399, and it must win whatever order the writes land
    // in.
    EXPECT_EQ(EntryOf("shared")->score, 399);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

// A malformed address throws invalid_argument, while a well-formed one that cannot be reached
// throws StoreError. Ports 0 and 99999 lie outside the usable range of 1 to 65535.
TEST(StoreSpec, RefusesWhatNamesNoStore) {
    for (const char* address : {"", "sqlite:", "redis://", "redis://host", "redis://host:0",
                                "redis://host:99999", "mysql://x", "file.db"}) {
        EXPECT_THROW(lb::OpenStore(address, {}), std::invalid_argument) << address;
    }
    lb::asio::io_context loop;
    // This loop is never run, so the failed connection has to be reported by OpenStore itself.
    EXPECT_THROW(lb::OpenStore("redis://127.0.0.1:" + std::to_string(lbtest::FreePort()),
                               {1, 1000, {loop.get_executor()}}),
                 lb::StoreError)
        << "nothing listens there";
}

// A file written before the rank buckets existed is counted once when it is opened.
TEST(SqliteStoreFile, AFileFromBeforeTheBucketsRanksTheSame) {
    lbtest::TempDir dir;
    const std::string file = dir / "old.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // The scores lie on both sides of the edge at 16 and include a tie at 70000, so a wrong
        // count on opening would show in the ranks: d and a, then b with 16 and c with 15.
        const char* old = R"sql(
            CREATE TABLE players (environment TEXT NOT NULL, player_id TEXT NOT NULL,
                token_hash TEXT NOT NULL, PRIMARY KEY (environment, player_id)) WITHOUT ROWID;
            CREATE TABLE scores (environment TEXT NOT NULL, board TEXT NOT NULL,
                player_id TEXT NOT NULL, score INTEGER NOT NULL,
                PRIMARY KEY (environment, board, player_id)) WITHOUT ROWID;
            CREATE TABLE board_sizes (environment TEXT NOT NULL, board TEXT NOT NULL,
                players INTEGER NOT NULL, PRIMARY KEY (environment, board)) WITHOUT ROWID;
            INSERT INTO scores VALUES ('dev','scores','a',70000), ('dev','scores','b',16),
                ('dev','scores','c',15), ('dev','scores','d',70000);
            INSERT INTO board_sizes VALUES ('dev','scores',4);)sql";
        ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the store opens the file, so that no second connection is left on it.
        sqlite3_close(db);
    }
    lb::SqliteStore store(file, {});
    lb::asio::io_context loop;
    auto read = [&](const std::string& id) {
        auto f =
            lb::asio::co_spawn(loop, store.ReadPlayer("dev", "scores", id), lb::asio::use_future);
        // run() leaves the loop stopped once its work is done. Without restart() the next run()
        // would return at once and get() would wait forever.
        loop.restart();
        loop.run();
        return f.get();
    };
    EXPECT_EQ(read("d").entry->rank, 1);
    EXPECT_EQ(read("a").entry->rank, 2);
    EXPECT_EQ(read("b").entry->rank, 3);
    EXPECT_EQ(read("c").entry->rank, 4);
    EXPECT_EQ(read("c").count, 4);
}

// Readers always busy kept SQLite's own checkpoint from ever reaching the WAL's end; the
// store's cuts it back whenever it passes its limit.
TEST(SqliteStoreFile, TheWalStaysBoundedUnderReadsAndWrites) {
    lbtest::TempDir dir;
    const std::string file = dir / "wal.db";
    lb::SqliteStore store(file, {4, 64});  // 64 pages of 4 KiB
    lb::asio::io_context loop;
    // Keeps run() from returning while no coroutine is pending, as before the first read is
    // spawned.
    auto work = lb::asio::make_work_guard(loop);
    std::thread runner([&] { loop.run(); });
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        // Each reader starts its next read as soon as the last one ends, so up to three are under
        // way throughout the writes.
        readers.emplace_back([&] {
            while (!stop) {
                lb::asio::co_spawn(loop, store.ReadTop("dev", "scores", 100), lb::asio::use_future)
                    .get();
            }
        });
    }
    std::uintmax_t largest = 0;
    for (int batch = 0; batch < 60; ++batch) {
        std::vector<std::future<std::int64_t>> writes;
        for (int i = 0; i < 50; ++i) {
            // The 50 writes of a batch are all started before any is waited for. Ids run from p0
            // to p2999, so each write adds a new player.
            writes.push_back(lb::asio::co_spawn(
                loop,
                store.SubmitScore("dev", "scores", "p" + std::to_string(batch * 50 + i),
                                  batch * 1000 + i),
                lb::asio::use_future));
        }
        for (auto& w : writes) w.get();
        std::error_code error;
        // The size is taken after each batch, as the largest seen matters and not the last. This
        // overload does not throw: on an error it returns the greatest uintmax_t, which would fail
        // the limit below.
        largest = std::max(largest, std::filesystem::file_size(file + "-wal", error));
    }
    stop = true;
    // The readers must end while the loop still runs, because each may be waiting on a future that
    // only the loop can complete. Then the guard goes, run() returns and the runner can be joined.
    for (auto& r : readers) r.join();
    work.reset();
    runner.join();
    std::printf("largest WAL: %ju bytes\n", largest);
    // The limit of 64 pages is 256 KiB, so 2 MiB leaves ample room for what a batch adds before
    // the log is cut back.
    EXPECT_LT(largest, 2u * 1024 * 1024) << "64 pages and one batch's worth";
    // The store is still open here, so the pages were moved by a checkpoint during the run and not
    // by the one SQLite makes when the last connection closes.
    EXPECT_GT(std::filesystem::file_size(file), 100u * 1024) << "the writes reached the file";
}

}  // namespace
