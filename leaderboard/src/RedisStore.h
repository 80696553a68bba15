#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Store.h"

struct redisContext;

namespace lb {

// Players and scores in Redis, so that the server itself keeps nothing: one sorted set per
// leaderboard ("lb:ENV:board:ID", member the player id, score the score) and one key per
// player holding their token's hash ("lb:ENV:player:ID"). Up to `connections` connections
// are open at once, one per call in progress.
class RedisStore : public Store {
  public:
    RedisStore(std::string host, int port, int connections);
    ~RedisStore() override;

    std::string Kind() const override { return "redis"; }
    bool CreatePlayer(const std::string& environment, const std::string& playerId,
                      const std::string& tokenHash) override;
    std::optional<std::string> TokenHash(const std::string& environment,
                                         const std::string& playerId) override;
    std::int64_t SubmitScore(const std::string& environment, const std::string& board,
                             const std::string& playerId, std::int64_t score) override;
    std::optional<Entry> PlayerEntry(const std::string& environment, const std::string& board,
                                     const std::string& playerId) override;
    std::vector<Entry> Top(const std::string& environment, const std::string& board,
                           int limit) override;
    std::int64_t Count(const std::string& environment, const std::string& board) override;
    bool Healthy() override;

    struct Reply;
    class Lease;

  private:
    friend class Lease;
    // Sends the commands in one round trip and answers their replies in order; a lost
    // connection is reopened and the commands sent once more (all of them are safe to
    // repeat). Throws StoreError when Redis cannot be reached or answers an error.
    std::vector<Reply> Run(const std::vector<std::vector<std::string>>& commands);
    std::unique_ptr<redisContext, void (*)(redisContext*)> Connect();

    std::string host_;
    int port_;
    int capacity_;
    int open_ = 0;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<redisContext, void (*)(redisContext*)>> idle_;
};

}  // namespace lb
