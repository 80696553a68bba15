/*
 * Runs each parameterised case against one store of its own, opened by SetUp from the parameter:
 * "redis" gets a server started for the case, any other value a SQLite file in a temporary
 * directory. One thread runs loop_, and the helpers hand their coroutines to it through Await.
 */
#pragma once
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>
#include <thread>

#include "Store.h"
#include "test_support.h"

namespace lbtest {

// Both stores behave alike; each case runs against a fresh SQLite file and a fresh Redis. The
// calls are coroutines: each is run to its end on an event loop of the test's own.
class StoreFixture : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "redis") {
            redis_ = std::make_unique<lbtest::RedisServer>();
            ASSERT_TRUE(redis_->up()) << "redis-server did not start";
            store_ = lb::OpenStore(redis_->url(), {4, 1000, {loop_.get_executor()}});
        } else {
            store_ = lb::OpenStore("sqlite:" + dir_ / "scores.db", {4, 1000, {}});
        }
        thread_ = std::thread([this] { loop_.run(); });
    }
    void TearDown() override {
        // Without the guard the loop may run out of work and end; the store is destroyed before
        // the loop is stopped and its thread joined.
        work_.reset();
        store_.reset();
        loop_.stop();
        thread_.join();
    }
    template <class T>
    T Await(lb::asio::awaitable<T> call) {
        // get() blocks and rethrows what the coroutine threw, so calling this on the loop's own
        // thread would wait forever.
        return lb::asio::co_spawn(loop_, std::move(call), lb::asio::use_future).get();
    }
    lb::Store& store() { return *store_; }
    std::int64_t Submit(const std::string& board, const std::string& id, std::int64_t score) {
        return Await(store().SubmitScore("dev", board, id, score));
    }
    std::optional<lb::Entry> EntryOf(const std::string& id, const std::string& board = "scores",
                                     const std::string& environment = "dev") {
        return Await(store().ReadPlayer(environment, board, id)).entry;
    }
    std::int64_t Count(const std::string& environment, const std::string& board) {
        // A limit of 1 will do, as count covers the whole board.
        return Await(store().ReadTop(environment, board, 1)).count;
    }

    lb::asio::io_context loop_;
    lb::asio::executor_work_guard<lb::asio::io_context::executor_type> work_{loop_.get_executor()};
    std::thread thread_;
    lbtest::TempDir dir_;
    std::unique_ptr<lbtest::RedisServer> redis_;
    std::unique_ptr<lb::Store> store_;
};

}  // namespace lbtest
