#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Store.h"
#include "test_support.h"

namespace {

// Both stores behave alike; each case runs against a fresh SQLite file and a fresh Redis.
class StoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "redis") {
            redis_ = std::make_unique<lbtest::RedisServer>();
            ASSERT_TRUE(redis_->up()) << "redis-server did not start";
            store_ = lb::OpenStore(redis_->url(), 4);
        } else {
            store_ = lb::OpenStore("sqlite:" + dir_ / "scores.db", 4);
        }
    }
    lb::Store& store() { return *store_; }

    lbtest::TempDir dir_;
    std::unique_ptr<lbtest::RedisServer> redis_;
    std::unique_ptr<lb::Store> store_;
};

TEST_P(StoreTest, KeepsEachPlayersHighestScore) {
    EXPECT_EQ(store().SubmitScore("dev", "scores", "alice", 300), 300);
    EXPECT_EQ(store().SubmitScore("dev", "scores", "alice", 120), 300) << "lower is ignored";
    EXPECT_EQ(store().SubmitScore("dev", "scores", "alice", 301), 301);
    EXPECT_EQ(store().SubmitScore("dev", "scores", "big", 9007199254740992LL), 9007199254740992LL)
        << "2^53 is kept exactly";
    EXPECT_EQ(store().PlayerEntry("dev", "scores", "alice")->score, 301);
    EXPECT_FALSE(store().PlayerEntry("dev", "scores", "nobody"));
}

TEST_P(StoreTest, RanksHighestFirstAndEqualScoresByGreaterIdFirst) {
    for (auto [id, score] : std::vector<std::pair<std::string, long long>>{
             {"a", 50}, {"b", 70}, {"c", 50}, {"d", 10}, {"e", 70}}) {
        store().SubmitScore("dev", "scores", id, score);
    }
    auto top = store().Top("dev", "scores", 10);
    std::vector<std::string> order;
    for (const auto& e : top) order.push_back(e.playerId + ":" + std::to_string(e.rank));
    EXPECT_EQ(order, (std::vector<std::string>{"e:1", "b:2", "c:3", "a:4", "d:5"}));
    for (const auto& e : top) {
        EXPECT_EQ(store().PlayerEntry("dev", "scores", e.playerId)->rank, e.rank) << e.playerId;
    }
    EXPECT_EQ(store().Top("dev", "scores", 2).size(), 2u);
    EXPECT_EQ(store().Count("dev", "scores"), 5);
    store().SubmitScore("dev", "scores", "d", 60);
    EXPECT_EQ(store().PlayerEntry("dev", "scores", "d")->rank, 3);
    EXPECT_EQ(store().Count("dev", "scores"), 5) << "a raised score is no new player";
}

TEST_P(StoreTest, EnvironmentsAndLeaderboardsAreSeparate) {
    store().SubmitScore("dev", "scores", "alice", 10);
    store().SubmitScore("production", "scores", "alice", 99);
    store().SubmitScore("dev", "weekly", "alice", 5);
    EXPECT_EQ(store().PlayerEntry("dev", "scores", "alice")->score, 10);
    EXPECT_EQ(store().PlayerEntry("production", "scores", "alice")->score, 99);
    EXPECT_EQ(store().PlayerEntry("dev", "weekly", "alice")->score, 5);
    EXPECT_EQ(store().Count("production", "weekly"), 0);
    EXPECT_TRUE(store().Top("production", "weekly", 100).empty());

    EXPECT_TRUE(store().CreatePlayer("dev", "alice", "hash-1"));
    EXPECT_FALSE(store().CreatePlayer("dev", "alice", "hash-2")) << "an id is taken once";
    EXPECT_TRUE(store().CreatePlayer("production", "alice", "hash-3"));
    EXPECT_EQ(store().TokenHash("dev", "alice"), "hash-1");
    EXPECT_EQ(store().TokenHash("production", "alice"), "hash-3");
    EXPECT_FALSE(store().TokenHash("dev", "bob"));
}

TEST_P(StoreTest, ConcurrentWritesAllLand) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                store().SubmitScore("dev", "scores", "p" + std::to_string(t * 50 + i), i);
                store().SubmitScore("dev", "scores", "shared", t * 50 + i);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(store().Count("dev", "scores"), 401);
    EXPECT_EQ(store().PlayerEntry("dev", "scores", "shared")->score, 399);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

TEST(StoreSpec, RefusesWhatNamesNoStore) {
    for (const char* spec : {"", "sqlite:", "redis://", "redis://host", "redis://host:0",
                             "redis://host:99999", "mysql://x", "file.db"}) {
        EXPECT_THROW(lb::OpenStore(spec, 1), std::invalid_argument) << spec;
    }
    EXPECT_THROW(lb::OpenStore("redis://127.0.0.1:" + std::to_string(lbtest::FreePort()), 1),
                 lb::StoreError)
        << "nothing listens there";
}

}  // namespace
