#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "RedisConnection.h"
#include "Store.h"

namespace lb {

// Players and scores in Redis, so that the server itself keeps nothing: one sorted set per
// leaderboard ("lb:ENV:board:ID", member the player id, score the score) and one key per
// player holding their token's hash ("lb:ENV:player:ID"). Calls are spread over a few
// pipelined connections; every read is one round trip.
class RedisStore : public Store {
  public:
    // Checks at once that Redis answers and takes the login; throws StoreError if not.
    RedisStore(const RedisUrl& url, const StoreOptions& options);

    std::string Kind() const override { return "redis"; }
    asio::awaitable<bool> CreatePlayer(std::string environment, std::string playerId,
                                       std::string tokenHash) override;
    asio::awaitable<std::optional<std::string>> TokenHash(std::string environment,
                                                          std::string playerId) override;
    asio::awaitable<std::int64_t> SubmitScore(std::string environment, std::string board,
                                              std::string playerId, std::int64_t score) override;
    asio::awaitable<PlayerRead> ReadPlayer(std::string environment, std::string board,
                                           std::string playerId) override;
    asio::awaitable<TopRead> ReadTop(std::string environment, std::string board,
                                     int limit) override;
    asio::awaitable<bool> Ready() override;

  private:
    // Runs the commands on the next connection; throws StoreError on an error reply.
    asio::awaitable<std::vector<RedisReply>> Run(std::vector<RedisCommand> commands,
                                                 std::chrono::milliseconds timeout);

    std::vector<std::shared_ptr<RedisConnection>> connections_;
    std::atomic<unsigned> next_{0};
    std::chrono::milliseconds timeout_;
};

}  // namespace lb
