#pragma once
#include <charconv>
#include <cstdint>
#include <string>

#include "RedisConnection.h"
#include "Store.h"

// Where the Redis store keeps what. Every key starts with "lb:ENV:" but for the server's own
// values ("lb:server:NAME"); the boards players see have one sorted set per board and period,
// so that a cluster spreads them over its slots.
namespace lb::redis_keys {

inline std::string Board(const std::string& environment, const std::string& board) {
    return "lb:" + environment + ":board:" + board;
}
inline std::string Player(const std::string& environment, const std::string& playerId) {
    return "lb:" + environment + ":player:" + playerId;
}
// The player a token's hash belongs to.
inline std::string Token(const std::string& environment, const std::string& tokenHash) {
    return "lb:" + environment + ":token:" + tokenHash;
}
inline std::string Ticket(const std::string& environment, const std::string& ticketId) {
    return "lb:" + environment + ":ticket:" + ticketId;
}
// The ids of a player's tickets, so that removing the player finds them.
inline std::string TicketsOf(const std::string& environment, const std::string& playerId) {
    return "lb:" + environment + ":tickets:" + playerId;
}
// A period of a board players see: "daily:2026-12-25" and so on.
inline std::string Period(const std::string& environment, const std::string& period) {
    return "lb:" + environment + ":verified:" + period;
}
inline std::string Names(const std::string& environment) {
    return "lb:" + environment + ":names";
}
inline std::string Hidden(const std::string& environment, const std::string& playerId) {
    return "lb:" + environment + ":hidden:" + playerId;
}
// A hidden player's bests by period, put back when the player is shown again.
inline std::string HiddenBests(const std::string& environment, const std::string& playerId) {
    return "lb:" + environment + ":hidden-bests:" + playerId;
}
inline std::string Shared(const std::string& name) {
    return "lb:server:" + name;
}

// A score as Redis writes it ("1234"); scores are whole numbers within 2^53.
inline std::int64_t ScoreOf(const RedisReply& r) {
    double value = 0;
    auto [end, failure] = std::from_chars(r.text.data(), r.text.data() + r.text.size(), value);
    if (r.type != RedisReply::Type::Text || failure != std::errc() ||
        end != r.text.data() + r.text.size()) {
        throw StoreError("redis: a score that is not a number");
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace lb::redis_keys
