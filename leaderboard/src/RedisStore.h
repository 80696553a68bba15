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
// player holding their token's hash ("lb:ENV:player:ID"); rounds, names and the boards
// players see as RedisSchema.h lists. Calls are spread over a few pipelined connections; a
// score read is one round trip.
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
    asio::awaitable<std::optional<std::int64_t>> SubmitScoreAs(std::string environment,
                                                               std::string board,
                                                               std::string playerId,
                                                               std::string tokenHash,
                                                               std::int64_t score) override;
    asio::awaitable<PlayerRead> ReadPlayer(std::string environment, std::string board,
                                           std::string playerId) override;
    asio::awaitable<TopRead> ReadTop(std::string environment, std::string board,
                                     int limit) override;
    asio::awaitable<bool> Ready() override;

    asio::awaitable<std::optional<std::string>> PlayerOfToken(std::string environment,
                                                              std::string tokenHash) override;
    asio::awaitable<void> IndexToken(std::string environment, std::string playerId,
                                     std::string tokenHash) override;
    asio::awaitable<void> SaveTicket(std::string environment, Ticket ticket,
                                     std::int64_t keepMs) override;
    asio::awaitable<std::optional<Ticket>> ReadTicket(std::string environment,
                                                      std::string ticketId) override;
    asio::awaitable<bool> UseTicket(std::string environment, std::string ticketId) override;
    asio::awaitable<std::vector<Standing>> Book(std::string environment, std::string playerId,
                                                std::int64_t score, std::vector<Period> periods,
                                                std::int64_t nowMs) override;
    asio::awaitable<TopRead> ReadBoard(std::string environment, std::string period,
                                       int limit) override;
    asio::awaitable<AroundRead> ReadAround(std::string environment, std::string period,
                                           std::string playerId, int n) override;
    asio::awaitable<void> SetName(std::string environment, std::string playerId,
                                  std::string name) override;
    asio::awaitable<std::string> SharedValue(std::string name, std::string proposal) override;
    asio::awaitable<void> DropExpired(std::string environment, std::int64_t nowMs) override;
    asio::awaitable<bool> SetHidden(std::string environment, std::string playerId, bool hidden,
                                    std::vector<Period> periods, std::int64_t nowMs) override;
    asio::awaitable<bool> RemovePlayer(std::string environment, std::string playerId,
                                       std::vector<std::string> leaderboards,
                                       std::vector<Period> periods) override;

  private:
    // Runs the commands on the next connection; throws StoreError on an error reply.
    asio::awaitable<std::vector<RedisReply>> Run(std::vector<RedisCommand> commands,
                                                 std::chrono::milliseconds timeout);
    asio::awaitable<std::vector<RedisReply>> Run(std::vector<RedisCommand> commands) {
        return Run(std::move(commands), timeout_);
    }
    const std::shared_ptr<RedisConnection>& Pick(const asio::execution_context* loop);
    // The rows of a ZREVRANGE ... WITHSCORES from `firstRank`, with their names.
    asio::awaitable<std::vector<Entry>> Named(std::string environment, RedisReply range,
                                              std::int64_t firstRank);
    asio::awaitable<std::vector<Standing>> BookHidden(std::string environment, std::string playerId,
                                                      std::int64_t score,
                                                      std::vector<Period> periods);

    std::vector<std::shared_ptr<RedisConnection>> connections_;
    std::atomic<unsigned> next_{0};
    std::chrono::milliseconds timeout_;
};

}  // namespace lb
