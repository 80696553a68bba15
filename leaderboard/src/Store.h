#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lb {

// One player's place on a leaderboard. Rank 1 is the highest score; equal scores are ordered
// by player id, the greater id first, so that every store ranks the same way.
struct Entry {
    std::string playerId;
    std::int64_t score = 0;
    std::int64_t rank = 0;
};

// The store could not answer (unreachable, full, damaged): the request fails with a 503.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where players and scores live. Every call may come from any worker thread at once. The
// environment and leaderboard names reaching a store have been checked against the settings.
class Store {
  public:
    virtual ~Store() = default;
    virtual std::string Kind() const = 0;  // "sqlite" or "redis"
    // Stores a new player with the hash of their token; false when the id is taken.
    virtual bool CreatePlayer(const std::string& environment, const std::string& playerId,
                              const std::string& tokenHash) = 0;
    // The stored token hash, or nothing for an unknown player.
    virtual std::optional<std::string> TokenHash(const std::string& environment,
                                                 const std::string& playerId) = 0;
    // Keeps the higher of the stored and the given score and answers the one kept. It returns
    // only once the score is durable.
    virtual std::int64_t SubmitScore(const std::string& environment, const std::string& board,
                                     const std::string& playerId, std::int64_t score) = 0;
    virtual std::optional<Entry> PlayerEntry(const std::string& environment,
                                             const std::string& board,
                                             const std::string& playerId) = 0;
    // The first `limit` entries, highest first.
    virtual std::vector<Entry> Top(const std::string& environment, const std::string& board,
                                   int limit) = 0;
    virtual std::int64_t Count(const std::string& environment, const std::string& board) = 0;
    virtual bool Healthy() = 0;
};

// "sqlite:FILE" or "redis://HOST:PORT". Throws StoreError when the store cannot be opened and
// std::invalid_argument when the text names no store.
std::unique_ptr<Store> OpenStore(const std::string& spec, int connections);

}  // namespace lb
