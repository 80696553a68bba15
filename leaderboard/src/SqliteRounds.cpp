// The SQLite tables of rounds: tickets, names, hidden players, and the boards players see,
// which are rows of `scores` under a period's key and so share its ranking by buckets.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "SqliteDatabase.h"

namespace lb {

namespace {

// SQLite answers a null pointer for a NULL column, and a std::string can't be built from null, so
// it becomes an empty text. The pointer belongs to the statement and dies with its next step or
// reset, so the text must be copied before either.
const char* Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Reads back the decimal text SaveTicket writes. The seed is kept as text because an unsigned
// 64-bit value such as 18446744073709551615 doesn't fit SQLite's signed integers. from_chars
// leaves `seed` alone when it can't parse, so an empty text gives 0.
std::uint64_t SeedOf(const char* text) {
    std::uint64_t seed = 0;
    std::string_view view(text);
    std::from_chars(view.data(), view.data() + view.size(), seed);
    return seed;
}

// Rows of (player, score, name) joined with the names.
constexpr const char* kTopNamed =
    "SELECT s.player_id, s.score, COALESCE(n.name, '') FROM scores s LEFT JOIN player_names n "
    "ON n.environment = s.environment AND n.player_id = s.player_id "
    "WHERE s.environment = ?1 AND s.board = ?2 ORDER BY s.score DESC, s.player_id DESC LIMIT ?3";
// Ranked above: a higher score, or the same with a greater id; nearest first.
constexpr const char* kAbove =
    "SELECT s.player_id, s.score, COALESCE(n.name, '') FROM scores s LEFT JOIN player_names n "
    "ON n.environment = s.environment AND n.player_id = s.player_id "
    "WHERE s.environment = ?1 AND s.board = ?2 AND (s.score, s.player_id) > (?4, ?3) "
    "ORDER BY s.score ASC, s.player_id ASC LIMIT ?5";
// The mirror of kAbove, also nearest first. With the player at (50, "m"), the row (50, "k") falls
// here and (50, "p") falls in kAbove, so tied players are split by id and none is in both. The
// player is ?3 and the score ?4 because texts are bound first.
constexpr const char* kBelow =
    "SELECT s.player_id, s.score, COALESCE(n.name, '') FROM scores s LEFT JOIN player_names n "
    "ON n.environment = s.environment AND n.player_id = s.player_id "
    "WHERE s.environment = ?1 AND s.board = ?2 AND (s.score, s.player_id) < (?4, ?3) "
    "ORDER BY s.score DESC, s.player_id DESC LIMIT ?5";
constexpr const char* kNameOf =
    "SELECT name FROM player_names WHERE environment = ?1 AND player_id = ?2";
// The row's presence is the flag, so callers look at whether Single has a value and not at the 1
// itself.
constexpr const char* kIsHidden =
    "SELECT 1 FROM hidden_players WHERE environment = ?1 AND player_id = ?2";
constexpr const char* kHiddenBest =
    "SELECT score FROM hidden_bests WHERE environment = ?1 AND player_id = ?2 AND period = ?3";

}  // namespace

// First column of the first row, or empty when there is no row. The reset ends the read, so the
// kept statement leaves no cursor open on the table.
std::optional<std::int64_t> SqliteDatabase::Single(sqlite3_stmt* s) {
    std::optional<std::int64_t> value;
    if (Step(s)) value = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return value;
}

// Ranks from `firstRank`, one `step` (1 or -1) a row.
std::vector<Entry> SqliteDatabase::NamedRows(sqlite3_stmt* s, std::int64_t firstRank, int step) {
    std::vector<Entry> rows;
    // The query gives no rank; it follows from the row's place. From 4 with step -1, three rows
    // get 4, 3 and 2, so the query's order must run the same way as `step`.
    for (std::int64_t rank = firstRank; Step(s); rank += step) {
        rows.push_back({Text(s, 0), sqlite3_column_int64(s, 1), rank, Text(s, 2)});
    }
    sqlite3_reset(s);
    return rows;
}

// Counting rows from 1 agrees with Around because both order by score and then by id, descending.
// Players tied on a score therefore still get different ranks.
std::vector<Entry> SqliteDatabase::TopNamed(const std::string& environment,
                                            const std::string& period, int limit) {
    sqlite3_stmt* s = Query(kTopNamed, {environment, period});
    sqlite3_bind_int(s, 3, limit);
    return NamedRows(s, 1, 1);
}

// For a player ranked 5th and n = 2, the upper query gives ranks 4 and 3, the reversal makes them
// 3 and 4, then come the player's 5 and the lower 6 and 7. The count, the rank and both neighbour
// queries fit together only when read in one transaction, which SqliteStore::ReadOnce opens.
AroundRead SqliteDatabase::Around(const std::string& environment, const std::string& period,
                                  const std::string& playerId, int n) {
    AroundRead read;
    read.count = BoardSize(environment, period);
    read.me = EntryOf(environment, period, playerId);
    // Off the board there is no place to look around from, so only the count is answered.
    if (!read.me) return read;
    sqlite3_stmt* name = Query(kNameOf, {environment, playerId});
    if (Step(name)) read.me->name = Text(name, 0);
    sqlite3_reset(name);
    sqlite3_stmt* above = Query(kAbove, {environment, period, playerId});
    sqlite3_bind_int64(above, 4, read.me->score);
    sqlite3_bind_int(above, 5, n);
    // Nearest first, so ranks count down from the one just above. The first player has no rows
    // here, so rank 0 is never handed out.
    read.entries = NamedRows(above, read.me->rank - 1, -1);
    std::reverse(read.entries.begin(), read.entries.end());
    // A copy, since `me` is still read below for the score and rank, and is answered on its own as
    // well.
    read.entries.push_back(*read.me);
    sqlite3_stmt* below = Query(kBelow, {environment, period, playerId});
    sqlite3_bind_int64(below, 4, read.me->score);
    sqlite3_bind_int(below, 5, n);
    for (Entry& e : NamedRows(below, read.me->rank + 1, 1)) read.entries.push_back(std::move(e));
    return read;
}

std::optional<std::string> SqliteDatabase::PlayerOfToken(const std::string& environment,
                                                         const std::string& tokenHash) {
    sqlite3_stmt* s =
        Query("SELECT player_id FROM players WHERE environment = ?1 AND token_hash = ?2 LIMIT 1",
              {environment, tokenHash});
    std::optional<std::string> player;
    // Copied into the string before the reset, which ends the life of the column's text.
    if (Step(s)) player = Text(s, 0);
    sqlite3_reset(s);
    return player;
}

// The texts fill ?1 to ?5 and the numbers follow from ?6, which is why `day` comes before `daily`
// here. A ticket starts with used = 0, the state UseTicket looks for.
void SqliteDatabase::SaveTicket(const std::string& environment, const Ticket& t,
                                std::int64_t keepUntilMs) {
    sqlite3_stmt* s = Query(
        "INSERT INTO tickets (environment, ticket, player_id, seed, day, daily, rotations, "
        "issued_ms, expires_ms, used, keep_until_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "0, ?10)",
        {environment, t.id, t.playerId, std::to_string(t.seed), t.day});
    sqlite3_bind_int(s, 6, t.daily ? 1 : 0);
    sqlite3_bind_int(s, 7, t.rotations);
    sqlite3_bind_int64(s, 8, t.issuedMs);
    sqlite3_bind_int64(s, 9, t.expiresMs);
    sqlite3_bind_int64(s, 10, keepUntilMs);
    Step(s);
}

std::optional<Ticket> SqliteDatabase::ReadTicket(const std::string& environment,
                                                 const std::string& id) {
    sqlite3_stmt* s = Query(
        "SELECT player_id, seed, daily, day, rotations, issued_ms, expires_ms, used FROM tickets "
        "WHERE environment = ?1 AND ticket = ?2",
        {environment, id});
    std::optional<Ticket> ticket;
    if (Step(s)) {
        // The values are given by position, so the SELECT lists its columns in the order of
        // Ticket's fields (`daily` before `day`, unlike the INSERT). Change the two together. Used
        // and expired tickets are answered too, with their flag and times for the caller to judge.
        ticket = Ticket{id,
                        Text(s, 0),
                        SeedOf(Text(s, 1)),
                        sqlite3_column_int(s, 2) != 0,
                        Text(s, 3),
                        sqlite3_column_int(s, 4),
                        sqlite3_column_int64(s, 5),
                        sqlite3_column_int64(s, 6),
                        sqlite3_column_int(s, 7) != 0};
    }
    sqlite3_reset(s);
    return ticket;
}

// Checking and marking are one statement: the first use changes one row and answers true, while a
// repeated or unknown ticket matches none and answers false. sqlite3_changes speaks of the latest
// write on the connection, so no other may come between.
bool SqliteDatabase::UseTicket(const std::string& environment, const std::string& id) {
    Step(Query("UPDATE tickets SET used = 1 WHERE environment = ?1 AND ticket = ?2 AND used = 0",
               {environment, id}));
    return sqlite3_changes(db_) == 1;
}

// In the upsert a bare `score` is the stored one and `excluded.score` the new one. With 70 stored,
// a 50 leaves 70 and a 90 makes it 90.
void SqliteDatabase::KeepHiddenBest(const std::string& environment, const std::string& playerId,
                                    const std::string& period, std::int64_t score) {
    sqlite3_stmt* s = Query(
        "INSERT INTO hidden_bests (environment, player_id, period, score) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (environment, player_id, period) DO UPDATE SET score = "
        "MAX(score, excluded.score)",
        {environment, playerId, period});
    sqlite3_bind_int64(s, 4, score);
    Step(s);
}

// A hidden player's rounds are kept aside, so that showing them again restores their bests.
std::vector<Standing> SqliteDatabase::Book(const std::string& environment,
                                           const std::string& playerId, std::int64_t score,
                                           const std::vector<Period>& periods) {
    const bool hidden = Single(Query(kIsHidden, {environment, playerId})).has_value();
    std::vector<Standing> standings;
    for (const Period& period : periods) {
        // A dropAtMs of 0 marks a period without an end: it gets no row in `periods`, so
        // DropExpired never finds it. For a period already noted, the first drop time stands.
        if (period.dropAtMs != 0) {
            sqlite3_stmt* s = Query(
                "INSERT INTO periods (environment, period, drop_at_ms) VALUES (?1, ?2, ?3) "
                "ON CONFLICT DO NOTHING",
                {environment, period.key});
            sqlite3_bind_int64(s, 3, period.dropAtMs);
            Step(s);
        }
        // The hidden player still learns their own best but gets no rank, as they have no row on
        // the board to rank.
        if (hidden) {
            KeepHiddenBest(environment, playerId, period.key, score);
            auto best = Single(Query(kHiddenBest, {environment, playerId, period.key}));
            standings.push_back({best.value_or(score), std::nullopt});
        } else {
            // The rank is read after the raise, so it already counts this round. It belongs to the
            // best score kept, which may be an earlier one.
            std::int64_t best = RaiseScore(environment, period.key, playerId, score);
            auto entry = EntryOf(environment, period.key, playerId);
            standings.push_back({best, entry ? std::optional(entry->rank) : std::nullopt});
        }
    }
    return standings;
}

// Boards join the names when they are read, so a new name shows on all of them without touching
// `scores`.
void SqliteDatabase::SetName(const std::string& environment, const std::string& playerId,
                             const std::string& name) {
    Step(
        Query("INSERT INTO player_names (environment, player_id, name) VALUES (?1, ?2, ?3) "
              "ON CONFLICT (environment, player_id) DO UPDATE SET name = excluded.name",
              {environment, playerId, name}));
}

// The first proposal wins. If one server proposes "a" and another then "b", the second insert is
// ignored and both are answered "a". That is why the value is read back and the proposal not
// simply returned.
std::string SqliteDatabase::SharedValue(const std::string& name, const std::string& proposal) {
    Step(Query("INSERT OR IGNORE INTO server_values (name, value) VALUES (?1, ?2)",
               {name, proposal}));
    sqlite3_stmt* s = Query("SELECT value FROM server_values WHERE name = ?1", {name});
    std::string value = Step(s) ? Text(s, 0) : proposal;
    sqlite3_reset(s);
    return value;
}

// One finished period and a batch of old tickets a call, so that no commit runs long.
void SqliteDatabase::DropExpired(const std::string& environment, std::int64_t nowMs) {
    sqlite3_stmt* due =
        Query("SELECT period FROM periods WHERE environment = ?1 AND drop_at_ms <= ?2 LIMIT 1",
              {environment});
    sqlite3_bind_int64(due, 2, nowMs);
    std::optional<std::string> period;
    if (Step(due)) period = Text(due, 0);
    // Reset before the deletes below, which would otherwise remove rows from `periods` under an
    // open cursor on it.
    sqlite3_reset(due);
    if (period) {
        DropBoard(environment, *period);
        Step(Query("DELETE FROM hidden_bests WHERE environment = ?1 AND period = ?2",
                   {environment, *period}));
        // The period's row goes last: as long as it is there, a later call still finds the period
        // due.
        Step(Query("DELETE FROM periods WHERE environment = ?1 AND period = ?2",
                   {environment, *period}));
    }
    // The limit sits in a subquery because a plain DELETE takes none in SQLite's default build.
    // With 2500 old tickets, three calls remove 1000, 1000 and 500.
    sqlite3_stmt* old = Query(
        "DELETE FROM tickets WHERE environment = ?1 AND ticket IN (SELECT ticket FROM tickets "
        "WHERE environment = ?1 AND keep_until_ms <= ?2 LIMIT 1000)",
        {environment});
    sqlite3_bind_int64(old, 2, nowMs);
    Step(old);
}

// Moves the player's bests between `scores` and `hidden_bests`, so a best is on the board or
// aside. Answers false, changing nothing, for a player without a token hash.
bool SqliteDatabase::SetHidden(const std::string& environment, const std::string& playerId,
                               bool hidden, const std::vector<Period>& kept) {
    if (!TokenHash(environment, playerId)) return false;
    std::vector<std::pair<std::string, std::int64_t>> rows;
    // Hiding takes only boards with a colon in their key, as period keys have; a row on another
    // board stays. Showing again reads what was put aside.
    sqlite3_stmt* s =
        hidden ? Query(
                     "SELECT board, score FROM scores WHERE environment = ?1 AND player_id = ?2 "
                     "AND board LIKE '%:%'",
                     {environment, playerId})
               : Query(
                     "SELECT period, score FROM hidden_bests WHERE environment = ?1 AND "
                     "player_id = ?2",
                     {environment, playerId});
    while (Step(s)) rows.emplace_back(Text(s, 0), sqlite3_column_int64(s, 1));
    // The rows are collected first because the loops below change the very tables this statement
    // reads.
    sqlite3_reset(s);
    if (hidden) {
        Step(Query("INSERT OR IGNORE INTO hidden_players (environment, player_id) VALUES (?1, ?2)",
                   {environment, playerId}));
        for (const auto& [period, score] : rows) {
            // Set aside before it is dropped. A best already aside from earlier is merged by the
            // higher score.
            KeepHiddenBest(environment, playerId, period, score);
            DropScore(environment, period, playerId);
        }
        return true;
    }
    Step(Query("DELETE FROM hidden_players WHERE environment = ?1 AND player_id = ?2",
               {environment, playerId}));
    for (const auto& [period, score] : rows) {
        const bool stillKept =
            std::any_of(kept.begin(), kept.end(), [&](const Period& p) { return p.key == period; });
        // RaiseScore puts the row back so that it ranks again. Bests of periods no longer kept are
        // skipped here and go with the delete below.
        if (stillKept) RaiseScore(environment, period, playerId, score);
    }
    Step(Query("DELETE FROM hidden_bests WHERE environment = ?1 AND player_id = ?2",
               {environment, playerId}));
    return true;
}

bool SqliteDatabase::RemovePlayer(const std::string& environment, const std::string& playerId) {
    if (!TokenHash(environment, playerId)) return false;
    std::vector<std::string> boards;
    // All the player's boards, with no colon filter, unlike SetHidden.
    sqlite3_stmt* s = Query("SELECT board FROM scores WHERE environment = ?1 AND player_id = ?2",
                            {environment, playerId});
    while (Step(s)) boards.emplace_back(Text(s, 0));
    sqlite3_reset(s);
    // Scores leave through DropScore and not through the list below, since ranks come from bucket
    // counts that a bare DELETE on `scores` would leave as they were.
    for (const std::string& board : boards) DropScore(environment, board, playerId);
    // The `players` row goes last, as the check at the top needs it to find the player again.
    // Query keeps statements by the pointer of their SQL, so these must stay literals.
    for (const char* sql : {
             "DELETE FROM player_names WHERE environment = ?1 AND player_id = ?2",
             "DELETE FROM hidden_players WHERE environment = ?1 AND player_id = ?2",
             "DELETE FROM hidden_bests WHERE environment = ?1 AND player_id = ?2",
             "DELETE FROM tickets WHERE environment = ?1 AND player_id = ?2",
             "DELETE FROM players WHERE environment = ?1 AND player_id = ?2",
         }) {
        Step(Query(sql, {environment, playerId}));
    }
    return true;
}

}  // namespace lb
