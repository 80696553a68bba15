#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Async.h"

namespace lb {

// One player's place on a leaderboard. Rank 1 is the highest score; equal scores are ordered
// by player id, the greater id first, so that every store ranks the same way.
struct Entry {
    std::string playerId;
    std::int64_t score = 0;
    std::int64_t rank = 0;
    bool operator==(const Entry&) const = default;
};

// A player's token hash read together with their entry and the board's size, so that an
// own-entry read costs the store one round trip.
struct PlayerRead {
    std::optional<std::string> tokenHash;  // nothing: no such player
    std::optional<Entry> entry;            // nothing: no score on this board
    std::int64_t count = 0;                // players on the board
};

struct TopRead {
    std::vector<Entry> entries;  // highest first
    std::int64_t count = 0;
};

// The store could not answer (unreachable, slow, full, damaged): the request fails with a 503.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where players and scores live. Calls are coroutines that never block their event loop: a
// blocking store runs them on a pool of its own. They may come from any event loop at once.
// The environment and leaderboard names reaching a store have been checked against the
// settings, player ids against their alphabet. Every call throws StoreError on failure.
class Store {
  public:
    virtual ~Store() = default;
    virtual std::string Kind() const = 0;  // "sqlite" or "redis"
    // Stores a new player with the hash of their token; false when the id is taken.
    virtual asio::awaitable<bool> CreatePlayer(std::string environment, std::string playerId,
                                               std::string tokenHash) = 0;
    // The stored token hash, or nothing for an unknown player.
    virtual asio::awaitable<std::optional<std::string>> TokenHash(std::string environment,
                                                                  std::string playerId) = 0;
    // Keeps the higher of the stored and the given score and answers the one kept. It returns
    // only once the score is durable.
    virtual asio::awaitable<std::int64_t> SubmitScore(std::string environment, std::string board,
                                                      std::string playerId, std::int64_t score) = 0;
    virtual asio::awaitable<PlayerRead> ReadPlayer(std::string environment, std::string board,
                                                   std::string playerId) = 0;
    // The first `limit` entries and the board's size.
    virtual asio::awaitable<TopRead> ReadTop(std::string environment, std::string board,
                                             int limit) = 0;
    // Whether the store answers within a short time (the readiness check); never throws.
    virtual asio::awaitable<bool> Ready() = 0;
};

struct StoreOptions {
    int connections = 4;
    int timeoutMs = 1000;
    // The event loops a networked store's connections run on.
    std::vector<asio::any_io_executor> executors;
};

// "sqlite:FILE" or "redis://[USER:PASSWORD@]HOST:PORT[/DB]". Throws StoreError when the store
// cannot be opened and std::invalid_argument when the text names no store; neither message
// ever carries a password.
std::unique_ptr<Store> OpenStore(const std::string& spec, const StoreOptions& options);

}  // namespace lb
