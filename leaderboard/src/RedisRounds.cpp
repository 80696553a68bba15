// The Redis store's rounds: tickets, names, hidden players and the boards players see.
#include <algorithm>
#include <charconv>
#include <map>

#include "RedisSchema.h"
#include "RedisStore.h"

namespace lb {

namespace {

using Type = RedisReply::Type;
using redis_keys::ScoreOf;

// Redis deletes a key at once when PEXPIRE gets 0 or less. A period that is already over (say -5)
// gets 1 instead, so that the ZSCORE sent right behind it in Book can still find the row.
std::string Milliseconds(std::int64_t ms) {
    return std::to_string(std::max<std::int64_t>(ms, 1));
}

// The whole text must be a number that fits T: a missing field, "", "12x", or "-1" for an unsigned
// T all throw rather than yield a ticket with a made-up value.
template <class T>
T NumberOf(const std::map<std::string, std::string>& fields, const char* name) {
    auto it = fields.find(name);
    T value{};
    if (it == fields.end()) throw StoreError("redis: a damaged ticket");
    const std::string& text = it->second;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) {
        throw StoreError("redis: a damaged ticket");
    }
    return value;
}

// HGETALL answers a flat list of field, value, field, value. Missing text fields come out empty,
// while missing numbers throw in NumberOf. `used` goes by the field's presence and not its value,
// matching the HSETNX in UseTicket.
Ticket TicketOf(std::string id, const RedisReply& all) {
    std::map<std::string, std::string> fields;
    for (size_t i = 0; i + 1 < all.list.size(); i += 2) {
        fields[all.list[i].text] = all.list[i + 1].text;
    }
    Ticket t;
    t.id = std::move(id);
    t.playerId = fields["player"];
    t.seed = NumberOf<std::uint64_t>(fields, "seed");
    t.daily = fields["daily"] == "1";
    t.day = fields["day"];
    t.rotations = NumberOf<int>(fields, "rotations");
    t.issuedMs = NumberOf<std::int64_t>(fields, "issued");
    t.expiresMs = NumberOf<std::int64_t>(fields, "expires");
    t.used = fields.count("used") != 0;
    return t;
}

// The pointer leads into the caller's vector and is good only as long as that is; null when the
// key is not among the periods.
const Period* Find(const std::vector<Period>& periods, const std::string& key) {
    for (const Period& p : periods) {
        if (p.key == key) return &p;
    }
    return nullptr;
}

}  // namespace

asio::awaitable<std::optional<std::string>> RedisStore::PlayerOfToken(std::string environment,
                                                                      std::string tokenHash) {
    std::vector<RedisCommand> commands = {{"GET", redis_keys::Token(environment, tokenHash)}};
    auto r = co_await Run(std::move(commands));
    // Run has already thrown on an error reply, so anything but text here means that no such token
    // is indexed.
    if (r[0].type != Type::Text) co_return std::nullopt;
    co_return r[0].text;
}

asio::awaitable<void> RedisStore::IndexToken(std::string environment, std::string playerId,
                                             std::string tokenHash) {
    // NX keeps an index that is already there, so running this again changes nothing, and the
    // reply needs no look.
    std::vector<RedisCommand> commands = {
        {"SET", redis_keys::Token(environment, tokenHash), playerId, "NX"}};
    co_await Run(std::move(commands));
}

// The ticket's hash expires by itself; the player's list of tickets lives as long as the
// longest-kept of them (NX sets a first expiry, GT only lengthens it).
asio::awaitable<void> RedisStore::SaveTicket(std::string environment, Ticket t,
                                             std::int64_t keepMs) {
    const std::string key = redis_keys::Ticket(environment, t.id);
    const std::string list = redis_keys::TicketsOf(environment, t.playerId);
    const std::string keep = Milliseconds(keepMs);
    // Both expiries on the list are needed: GT counts a key without an expiry as endless and would
    // never set the first one. With 60000 ms left on the list, a ticket kept for 30000 changes
    // nothing and one kept for 90000 lengthens it.
    std::vector<RedisCommand> commands = {
        {"HSET", key, "player", t.playerId, "seed", std::to_string(t.seed), "daily",
         t.daily ? "1" : "0", "day", t.day, "rotations", std::to_string(t.rotations), "issued",
         std::to_string(t.issuedMs), "expires", std::to_string(t.expiresMs)},
        {"PEXPIRE", key, keep},
        {"SADD", list, t.id},
        {"PEXPIRE", list, keep, "NX"},
        {"PEXPIRE", list, keep, "GT"}};
    co_await Run(std::move(commands));
}

asio::awaitable<std::optional<Ticket>> RedisStore::ReadTicket(std::string environment,
                                                              std::string ticketId) {
    std::vector<RedisCommand> commands = {{"HGETALL", redis_keys::Ticket(environment, ticketId)}};
    auto r = co_await Run(std::move(commands));
    // HGETALL answers an empty list for a missing key, so an expired ticket and one never saved
    // look alike. Whether a ticket found is past `expiresMs` or used is left to the caller to
    // judge.
    if (r[0].list.empty()) co_return std::nullopt;
    co_return TicketOf(std::move(ticketId), r[0]);
}

asio::awaitable<bool> RedisStore::UseTicket(std::string environment, std::string ticketId) {
    // HSETNX tests and sets in one step: of several calls racing for a stored ticket, the first
    // gets 1 and the others 0. A separate read and write would let two of them through.
    std::vector<RedisCommand> commands = {
        {"HSETNX", redis_keys::Ticket(environment, ticketId), "used", "1"}};
    auto r = co_await Run(std::move(commands));
    co_return r[0].integer == 1;
}

// Written first and checked after: a hide that lands between the two finds the rows written
// (it reads after its own flag), and one that lands before is seen here; either way no hidden
// player stays on a board.
asio::awaitable<std::vector<Standing>> RedisStore::Book(std::string environment,
                                                        std::string playerId, std::int64_t score,
                                                        std::vector<Period> periods,
                                                        std::int64_t nowMs) {
    const std::string hidden = redis_keys::Hidden(environment, playerId);
    // This early look keeps a player who is already hidden from showing on the boards even for the
    // moment between the write and the later check.
    std::vector<RedisCommand> check = {{"EXISTS", hidden}};
    auto before = co_await Run(std::move(check));
    if (before[0].integer == 1) {
        co_return co_await BookHidden(environment, playerId, score, periods);
    }
    std::vector<RedisCommand> commands;
    for (const Period& p : periods) {
        const std::string key = redis_keys::Period(environment, p.key);
        // GT writes only a higher score but still adds a new player, so the ZSCORE behind it gives
        // the player's best, which may be above `score`.
        commands.push_back({"ZADD", key, "GT", std::to_string(score), playerId});
        if (p.dropAtMs != 0) commands.push_back({"PEXPIRE", key, Milliseconds(p.dropAtMs - nowMs)});
        commands.push_back({"ZSCORE", key, playerId});
        commands.push_back({"ZREVRANK", key, playerId});
    }
    commands.push_back({"EXISTS", hidden});
    auto r = co_await Run(std::move(commands));
    // The EXISTS was added last, so its reply is at the back. BookHidden then takes the rows just
    // written off the boards again.
    if (r.back().integer == 1) {
        co_return co_await BookHidden(environment, playerId, score, periods);
    }
    std::vector<Standing> standings;
    size_t at = 0;
    for (const Period& p : periods) {
        // Steps over the replies to ZADD and, if it was sent, PEXPIRE. With a first period that
        // never drops and a second that does, `at` is 1 for the first (score in 1, rank in 2),
        // then 3, then 5 for the second (score in 5, rank in 6). This must follow the order in
        // which the commands were added above.
        at += p.dropAtMs != 0 ? 2 : 1;
        standings.push_back({ScoreOf(r[at]), r[at + 1].integer + 1});
        at += 2;
    }
    co_return standings;
}

// Keeps the scores in the player's own sorted set, with period keys as its members, and removes
// the rows from the boards. SetHidden writes to the same set with GT as well, so whichever of the
// two comes last, the higher score stays.
asio::awaitable<std::vector<Standing>> RedisStore::BookHidden(std::string environment,
                                                              std::string playerId,
                                                              std::int64_t score,
                                                              std::vector<Period> periods) {
    const std::string bests = redis_keys::HiddenBests(environment, playerId);
    std::vector<RedisCommand> commands;
    for (const Period& p : periods) {
        commands.push_back({"ZADD", bests, "GT", std::to_string(score), p.key});
        commands.push_back({"ZREM", redis_keys::Period(environment, p.key), playerId});
        commands.push_back({"ZSCORE", bests, p.key});
    }
    auto r = co_await Run(std::move(commands));
    std::vector<Standing> standings;
    // Three replies per period, the score third: the second period's is at 1 * 3 + 2 = 5. The rank
    // stays empty, as a hidden player has no place on the board.
    for (size_t i = 0; i < periods.size(); ++i) standings.push_back({ScoreOf(r[i * 3 + 2]), {}});
    co_return standings;
}

// Takes the flat member, score list of a WITHSCORES range. Ranks run on from `firstRank` by
// position, so players with equal scores still get different ranks: from 4 they are 4, 5, 6.
asio::awaitable<std::vector<Entry>> RedisStore::Named(std::string environment, RedisReply range,
                                                      std::int64_t firstRank) {
    std::vector<Entry> entries;
    RedisCommand names = {"HMGET", redis_keys::Names(environment)};
    for (size_t i = 0; i + 1 < range.list.size(); i += 2) {
        entries.push_back({range.list[i].text, ScoreOf(range.list[i + 1]),
                           firstRank + static_cast<std::int64_t>(entries.size()), ""});
        names.push_back(range.list[i].text);
    }
    // HMGET without a field is an error in Redis, so an empty range must stop here.
    if (entries.empty()) co_return entries;
    std::vector<RedisCommand> lookup = {std::move(names)};
    auto r = co_await Run(std::move(lookup));
    // HMGET answers one item per field in the order asked, so item i belongs to entry i; a player
    // without a name gives Nil and keeps the empty one.
    for (size_t i = 0; i < entries.size() && i < r[0].list.size(); ++i) {
        if (r[0].list[i].type == Type::Text) entries[i].name = r[0].list[i].text;
    }
    co_return entries;
}

asio::awaitable<TopRead> RedisStore::ReadBoard(std::string environment, std::string period,
                                               int limit) {
    const std::string key = redis_keys::Period(environment, period);
    // The end of ZREVRANGE is inclusive, so a limit of 10 asks for 0 to 9. The limit must be at
    // least 1: 0 would become -1, which Redis reads as the last row, and so return the whole
    // board.
    std::vector<RedisCommand> commands = {
        {"ZREVRANGE", key, "0", std::to_string(limit - 1), "WITHSCORES"}, {"ZCARD", key}};
    auto r = co_await Run(std::move(commands));
    TopRead read;
    read.entries = co_await Named(environment, std::move(r[0]), 1);
    read.count = r[1].integer;
    co_return read;
}

asio::awaitable<AroundRead> RedisStore::ReadAround(std::string environment, std::string period,
                                                   std::string playerId, int n) {
    const std::string key = redis_keys::Period(environment, period);
    std::vector<RedisCommand> place = {
        {"ZREVRANK", key, playerId}, {"ZSCORE", key, playerId}, {"ZCARD", key}};
    auto r = co_await Run(std::move(place));
    AroundRead read;
    read.count = r[2].integer;
    // Not on this board: the caller gets the count, with no entries and no `me`.
    if (r[0].type != Type::Integer) co_return read;
    const std::int64_t rank = r[0].integer;  // from 0
    // Near the top the window is cut rather than shifted: for rank 2 and n 5 it runs from 0 to 7.
    // An end past the last row is cut by Redis. Named gets `first + 1`, since ranks shown count
    // from 1.
    const std::int64_t first = std::max<std::int64_t>(0, rank - n);
    std::vector<RedisCommand> rows = {
        {"ZREVRANGE", key, std::to_string(first), std::to_string(rank + n), "WITHSCORES"}};
    auto range = co_await Run(std::move(rows));
    read.entries = co_await Named(environment, std::move(range[0]), first + 1);
    for (const Entry& e : read.entries) {
        if (e.playerId == playerId) read.me = e;
    }
    // The window comes from a second round trip, so the player may have left it by then; the place
    // and score of the first are given instead, without a name.
    if (!read.me) read.me = Entry{playerId, ScoreOf(r[1]), rank + 1, ""};  // moved meanwhile
    co_return read;
}

asio::awaitable<void> RedisStore::SetName(std::string environment, std::string playerId,
                                          std::string name) {
    // Board rows hold only player ids and Named looks the names up at each read, so one write here
    // renames the player on all boards.
    std::vector<RedisCommand> commands = {{"HSET", redis_keys::Names(environment), playerId, name}};
    co_await Run(std::move(commands));
}

asio::awaitable<std::string> RedisStore::SharedValue(std::string name, std::string proposal) {
    const std::string key = redis_keys::Shared(name);
    // The first proposal wins and everyone reads it back: if one server proposes A and another B
    // just after, both return A. The proposal itself is the answer only if the key is gone again
    // by the GET.
    std::vector<RedisCommand> commands = {{"SET", key, proposal, "NX"}, {"GET", key}};
    auto r = co_await Run(std::move(commands));
    co_return r[1].type == Type::Text ? r[1].text : proposal;
}

// Periods and tickets expire in Redis by themselves.
asio::awaitable<void> RedisStore::DropExpired(std::string, std::int64_t) {
    co_return;
}

asio::awaitable<bool> RedisStore::SetHidden(std::string environment, std::string playerId,
                                            bool hidden, std::vector<Period> periods,
                                            std::int64_t nowMs) {
    std::vector<RedisCommand> exists = {{"EXISTS", redis_keys::Player(environment, playerId)}};
    auto known = co_await Run(std::move(exists));
    if (known[0].integer != 1) co_return false;
    const std::string flag = redis_keys::Hidden(environment, playerId);
    const std::string bests = redis_keys::HiddenBests(environment, playerId);
    std::vector<RedisCommand> moves;
    if (hidden) {
        // The flag must be set before the scores are read. The other way round, a Book that wrote
        // after the read and checked before the flag would leave its row on the board.
        std::vector<RedisCommand> reads = {{"SET", flag, "1"}};
        for (const Period& p : periods) {
            reads.push_back({"ZSCORE", redis_keys::Period(environment, p.key), playerId});
        }
        auto r = co_await Run(std::move(reads));
        for (size_t i = 0; i < periods.size(); ++i) {
            // No row in this period, so nothing to move. The index is one ahead because r[0]
            // answers the SET.
            if (r[i + 1].type != Type::Text) continue;
            // Copied before it is removed, so that stopping between the two leaves the score in
            // both places rather than in neither.
            moves.push_back({"ZADD", bests, "GT", r[i + 1].text, periods[i].key});
            moves.push_back({"ZREM", redis_keys::Period(environment, periods[i].key), playerId});
        }
    } else {
        // With the flag gone first, new scores go to the boards again while the kept ones are
        // being put back.
        std::vector<RedisCommand> reads = {{"DEL", flag},
                                           {"ZRANGE", bests, "0", "-1", "WITHSCORES"}};
        auto r = co_await Run(std::move(reads));
        const auto& kept = r[1].list;
        for (size_t i = 0; i + 1 < kept.size(); i += 2) {
            const Period* p = Find(periods, kept[i].text);
            if (!p) continue;  // dropped meanwhile
            const std::string key = redis_keys::Period(environment, p->key);
            // GT lets a better score booked since the flag went stand. The board's key may have
            // been missing, in which case ZADD makes it without an expiry, so that is set again
            // below.
            moves.push_back({"ZADD", key, "GT", kept[i + 1].text, playerId});
            if (p->dropAtMs != 0)
                moves.push_back({"PEXPIRE", key, Milliseconds(p->dropAtMs - nowMs)});
        }
        // Behind the writes that put the scores back, so that a run cut short before it still has
        // them to work from next time.
        moves.push_back({"DEL", bests});
    }
    // A call without commands would have no reply of its own to finish it in the connection's
    // queue.
    if (!moves.empty()) co_await Run(std::move(moves));
    co_return true;
}

asio::awaitable<bool> RedisStore::RemovePlayer(std::string environment, std::string playerId,
                                               std::vector<std::string> leaderboards,
                                               std::vector<Period> periods) {
    const std::string list = redis_keys::TicketsOf(environment, playerId);
    // The player's key holds the token's hash, which leads to the token's index, and the list
    // names the tickets; both must be read before they are deleted below.
    std::vector<RedisCommand> reads = {{"GET", redis_keys::Player(environment, playerId)},
                                       {"SMEMBERS", list}};
    auto r = co_await Run(std::move(reads));
    if (r[0].type != Type::Text) co_return false;
    std::vector<RedisCommand> commands = {{"DEL", redis_keys::Token(environment, r[0].text)},
                                          {"HDEL", redis_keys::Names(environment), playerId},
                                          {"DEL", redis_keys::Hidden(environment, playerId)},
                                          {"DEL", redis_keys::HiddenBests(environment, playerId)},
                                          {"DEL", list}};
    // A ticket that has expired may still be in the list; DEL on a missing key does nothing.
    for (const RedisReply& ticket : r[1].list) {
        commands.push_back({"DEL", redis_keys::Ticket(environment, ticket.text)});
    }
    // Only the boards and periods passed in are cleared, so the caller must name each one the
    // player may stand on.
    for (const std::string& board : leaderboards) {
        commands.push_back({"ZREM", redis_keys::Board(environment, board), playerId});
    }
    for (const Period& p : periods) {
        commands.push_back({"ZREM", redis_keys::Period(environment, p.key), playerId});
    }
    // The player's own key last: until it goes, a failed removal can be run again.
    commands.push_back({"DEL", redis_keys::Player(environment, playerId)});
    co_await Run(std::move(commands));
    co_return true;
}

}  // namespace lb
