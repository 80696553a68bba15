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
    std::string name;  // on the boards players see; empty until the player picks one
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

// A player's place and their neighbours': up to n rows above and below their own.
struct AroundRead {
    std::vector<Entry> entries;  // highest first, the player's own among them
    std::optional<Entry> me;     // nothing: not on the board (or hidden)
    std::int64_t count = 0;
};

// A round's ticket: who may play it, from which seed, until when. Times are milliseconds
// since 1970 on the server's clock.
struct Ticket {
    std::string id;
    std::string playerId;
    std::uint64_t seed = 0;
    bool daily = false;
    std::string day;  // daily: the UTC day it counts for
    int rotations = 0;
    std::int64_t issuedMs = 0;
    std::int64_t expiresMs = 0;
    bool used = false;
    bool operator==(const Ticket&) const = default;
};

// A board period a verified round is booked on ("daily:2026-12-25"), and when the store may
// drop it (0: never), on the server's clock.
struct Period {
    std::string key;
    std::int64_t dropAtMs = 0;
};

// A player's best on a period after a booking, and its rank; no rank while hidden.
struct Standing {
    std::int64_t best = 0;
    std::optional<std::int64_t> rank;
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
    // SubmitScore for the player whose stored token hash is `tokenHash`; nothing, and nothing
    // written, for any other. By default the two calls one after the other.
    virtual asio::awaitable<std::optional<std::int64_t>> SubmitScoreAs(std::string environment,
                                                                       std::string board,
                                                                       std::string playerId,
                                                                       std::string tokenHash,
                                                                       std::int64_t score);
    virtual asio::awaitable<PlayerRead> ReadPlayer(std::string environment, std::string board,
                                                   std::string playerId) = 0;
    // The first `limit` entries and the board's size.
    virtual asio::awaitable<TopRead> ReadTop(std::string environment, std::string board,
                                             int limit) = 0;
    // Whether the store answers within a short time (the readiness check); never throws.
    virtual asio::awaitable<bool> Ready() = 0;

    // ---- rounds, the boards players see, names ----
    // The player whose token has this hash, or nothing.
    virtual asio::awaitable<std::optional<std::string>> PlayerOfToken(std::string environment,
                                                                      std::string tokenHash) = 0;
    // Makes sure the token finds its player (players from before tickets, on Redis).
    virtual asio::awaitable<void> IndexToken(std::string environment, std::string playerId,
                                             std::string tokenHash) = 0;
    // Keeps the ticket for `keepMs` (after its expiry, so that late use is told apart).
    virtual asio::awaitable<void> SaveTicket(std::string environment, Ticket ticket,
                                             std::int64_t keepMs) = 0;
    virtual asio::awaitable<std::optional<Ticket>> ReadTicket(std::string environment,
                                                              std::string ticketId) = 0;
    // Marks the ticket used; false when it was already.
    virtual asio::awaitable<bool> UseTicket(std::string environment, std::string ticketId) = 0;
    // Keeps the higher of the player's best and `score` on every period, visible unless the
    // player is hidden; answers the standings in the periods' order.
    virtual asio::awaitable<std::vector<Standing>> Book(std::string environment,
                                                        std::string playerId, std::int64_t score,
                                                        std::vector<Period> periods,
                                                        std::int64_t nowMs) = 0;
    // A period's first `limit` entries with names, and its size.
    virtual asio::awaitable<TopRead> ReadBoard(std::string environment, std::string period,
                                               int limit) = 0;
    virtual asio::awaitable<AroundRead> ReadAround(std::string environment, std::string period,
                                                   std::string playerId, int n) = 0;
    virtual asio::awaitable<void> SetName(std::string environment, std::string playerId,
                                          std::string name) = 0;
    // The value kept under `name`; `proposal` becomes it when there is none yet.
    virtual asio::awaitable<std::string> SharedValue(std::string name, std::string proposal) = 0;
    // Drops what is past its time (a finished period, old tickets), a bounded amount a call.
    virtual asio::awaitable<void> DropExpired(std::string environment, std::int64_t nowMs) = 0;

    // ---- the operator's ----
    // Takes a player off every board players see, or puts them back on the periods still
    // kept (`periods`: those a store may hold now). False for an unknown player.
    virtual asio::awaitable<bool> SetHidden(std::string environment, std::string playerId,
                                            bool hidden, std::vector<Period> periods,
                                            std::int64_t nowMs) = 0;
    // Removes the player and everything of theirs: the `leaderboards` and `periods` are the
    // boards they may be on. False for an unknown player.
    virtual asio::awaitable<bool> RemovePlayer(std::string environment, std::string playerId,
                                               std::vector<std::string> leaderboards,
                                               std::vector<Period> periods) = 0;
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
std::unique_ptr<Store> OpenStore(const std::string& address, const StoreOptions& options);

}  // namespace lb
