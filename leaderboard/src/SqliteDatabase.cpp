/*
 * Keeps boards of best scores in one SQLite file and answers a player's rank without counting the
 * whole board. Each score sits in three places: its row in scores, the player count in
 * board_sizes, and one bucket per level in score_buckets, and the methods that write or drop a
 * score change all three together. The tables must exist before Prepare compiles the fixed
 * statements, so Migrate comes first on a new file. Fixed statements go through Bind and the rarer
 * ones through Query; both end in Rebound, then Step runs them and turns SQLite errors into
 * StoreError. Compiled statements are reused, so a method that reads rows resets its statement
 * before returning.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

namespace lb {

namespace {

// Every statement has IF NOT EXISTS, so Migrate can run the whole text on a file that already has
// the tables. scores_by_rank has the same order as the top list, score and then player id, both
// descending, so the first places are read straight off the index.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    environment TEXT NOT NULL,
    player_id TEXT NOT NULL,
    token_hash TEXT NOT NULL,
    PRIMARY KEY (environment, player_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS scores (
    environment TEXT NOT NULL,
    board TEXT NOT NULL,
    player_id TEXT NOT NULL,
    score INTEGER NOT NULL,
    PRIMARY KEY (environment, board, player_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (environment, board, score DESC, player_id DESC);
CREATE TABLE IF NOT EXISTS board_sizes (
    environment TEXT NOT NULL,
    board TEXT NOT NULL,
    players INTEGER NOT NULL,
    PRIMARY KEY (environment, board)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS score_buckets (
    environment TEXT NOT NULL,
    board TEXT NOT NULL,
    level INTEGER NOT NULL,
    bucket INTEGER NOT NULL,
    players INTEGER NOT NULL,
    PRIMARY KEY (environment, board, level, bucket)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS players_by_token ON players (environment, token_hash);
CREATE INDEX IF NOT EXISTS scores_by_player ON scores (environment, player_id);
CREATE TABLE IF NOT EXISTS player_names (
    environment TEXT NOT NULL,
    player_id TEXT NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (environment, player_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hidden_players (
    environment TEXT NOT NULL,
    player_id TEXT NOT NULL,
    PRIMARY KEY (environment, player_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hidden_bests (
    environment TEXT NOT NULL,
    player_id TEXT NOT NULL,
    period TEXT NOT NULL,
    score INTEGER NOT NULL,
    PRIMARY KEY (environment, player_id, period)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS hidden_bests_by_period ON hidden_bests (environment, period);
CREATE TABLE IF NOT EXISTS tickets (
    environment TEXT NOT NULL,
    ticket TEXT NOT NULL,
    player_id TEXT NOT NULL,
    seed TEXT NOT NULL,
    daily INTEGER NOT NULL,
    day TEXT NOT NULL,
    rotations INTEGER NOT NULL,
    issued_ms INTEGER NOT NULL,
    expires_ms INTEGER NOT NULL,
    used INTEGER NOT NULL,
    keep_until_ms INTEGER NOT NULL,
    PRIMARY KEY (environment, ticket)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tickets_by_age ON tickets (environment, keep_until_ms);
CREATE INDEX IF NOT EXISTS tickets_by_player ON tickets (environment, player_id);
CREATE TABLE IF NOT EXISTS periods (
    environment TEXT NOT NULL,
    period TEXT NOT NULL,
    drop_at_ms INTEGER NOT NULL,
    PRIMARY KEY (environment, period)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS periods_by_drop ON periods (environment, drop_at_ms);
CREATE TABLE IF NOT EXISTS server_values (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
)sql";

// Level L counts the players whose score shifted right by 4 L bits is the bucket; 14 levels
// cover the 54 bits of scores up to 2^53.
constexpr int kLevels = 14;
// Four bits a level gives each bucket 16 children. Changing this makes the stored buckets wrong,
// because Migrate refills them only when the schema version rises.
constexpr int kBits = 4;
constexpr int kSchemaVersion = 1;  // 1: score_buckets filled

}  // namespace

// These are indexes into kStatements, so both lists must keep the same order. The static_assert
// below catches a missing entry but not two swapped ones. kStatementCount has to stay last.
enum SqliteDatabase::Statement : int {
    kInsertPlayer,
    kSelectToken,
    kInsertScore,
    kRaiseScore,
    kGrowBoard,
    kSelectScore,
    kSumBuckets,
    kCountTies,
    kAddToBucket,
    kTakeFromBucket,
    kDropBucket,
    kSelectTop,
    kBoardSize,
    kStatementCount
};

namespace {

// Parameters are numbered with texts first, since Rebound fills ?1 upward from its list; numbers,
// and the player id of the tie count, are bound afterwards by the caller at the positions written
// here.
const char* const kStatements[] = {
    "INSERT OR IGNORE INTO players (environment, player_id, token_hash) VALUES (?1, ?2, ?3)",
    "SELECT token_hash FROM players WHERE environment = ?1 AND player_id = ?2",
    "INSERT INTO scores (environment, board, player_id, score) VALUES (?1, ?2, ?3, ?4)",
    "UPDATE scores SET score = ?4 WHERE environment = ?1 AND board = ?2 AND player_id = ?3",
    // The number of players per board, kept with every first score: counting them is a scan.
    "INSERT INTO board_sizes (environment, board, players) VALUES (?1, ?2, 1) "
    "ON CONFLICT (environment, board) DO UPDATE SET players = players + 1",
    "SELECT score FROM scores WHERE environment = ?1 AND board = ?2 AND player_id = ?3",
    "SELECT COALESCE(SUM(players), 0) FROM score_buckets WHERE environment = ?1 AND board = ?2 "
    "AND level = ?3 AND bucket BETWEEN ?4 AND ?5",
    "SELECT COUNT(*) FROM scores WHERE environment = ?1 AND board = ?2 AND score = ?3 "
    "AND player_id > ?4",
    "INSERT INTO score_buckets (environment, board, level, bucket, players) "
    "VALUES (?1, ?2, ?3, ?4, 1) "
    "ON CONFLICT (environment, board, level, bucket) DO UPDATE SET players = players + 1",
    "UPDATE score_buckets SET players = players - 1 WHERE environment = ?1 AND board = ?2 "
    "AND level = ?3 AND bucket = ?4 AND players > 1",
    "DELETE FROM score_buckets WHERE environment = ?1 AND board = ?2 AND level = ?3 "
    "AND bucket = ?4",
    "SELECT player_id, score FROM scores WHERE environment = ?1 AND board = ?2 "
    "ORDER BY score DESC, player_id DESC LIMIT ?3",
    "SELECT players FROM board_sizes WHERE environment = ?1 AND board = ?2",
};
static_assert(std::size(kStatements) == SqliteDatabase::kStatementCount);

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file) {
    // NOMUTEX turns off SQLite's own locking of the connection, so one object must not be used by
    // two threads at the same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the error text and has to be
        // closed; it is null only when memory ran out. The text is copied before the close frees
        // it.
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw StoreError("cannot open " + file.string() + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    // With WAL, readers go on while another connection writes; FULL syncs the log at each commit,
    // so a committed score survives a power loss.
    Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
}

SqliteDatabase::~SqliteDatabase() {
    // Statements go before the connection, because sqlite3_close refuses while any are left.
    // Finalizing null does nothing, so a Prepare that stopped halfway is cleaned up as well.
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    for (auto& [sql, s] : queries_) sqlite3_finalize(s);
    sqlite3_close(db_);
}

void SqliteDatabase::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string why = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw StoreError("sqlite: " + why);
    }
}

void SqliteDatabase::Migrate() {
    // IMMEDIATE takes the write lock at once, so of two processes starting together the second
    // waits, then finds the version already raised and skips the fill.
    Exec("BEGIN IMMEDIATE");
    try {
        Exec(kSchema);
        sqlite3_stmt* version = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr);
        int found = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : 0;
        sqlite3_finalize(version);
        if (found < kSchemaVersion) {
            // A file from before the buckets: count what it holds once.
            Exec("DELETE FROM score_buckets");
            for (int level = 0; level < kLevels; ++level) {
                std::string shift = std::to_string(level * kBits);
                // One row for each group of scores sharing a bucket. A score of 300 is counted in
                // bucket 300 at level 0, 18 at level 1 (300 >> 4), 1 at level 2, and 0 at each
                // level above.
                std::string fill =
                    "INSERT INTO score_buckets (environment, board, level, bucket, players) "
                    "SELECT environment, board, " +
                    std::to_string(level) + ", score >> " + shift +
                    ", COUNT(*) FROM scores GROUP BY environment, board, score >> " + shift;
                Exec(fill.c_str());
            }
            Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        }
        Exec("COMMIT");
    } catch (...) {
        // Called directly and its result ignored: Exec would throw if the rollback failed and hide
        // the error that led here.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteDatabase::Prepare() {
    // Filled with nulls first, so the destructor can finalize every slot even if a later one fails
    // to compile.
    statements_.assign(kStatementCount, nullptr);
    for (int i = 0; i < kStatementCount; ++i) {
        if (sqlite3_prepare_v3(db_, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i],
                               nullptr) != SQLITE_OK) {
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
        }
    }
}

sqlite3_stmt* SqliteDatabase::Bind(Statement which, std::initializer_list<std::string_view> texts) {
    // at() throws if Prepare has not run, instead of reading past an empty vector.
    return Rebound(statements_.at(which), texts);
}

sqlite3_stmt* SqliteDatabase::Rebound(sqlite3_stmt* s,
                                      std::initializer_list<std::string_view> texts) {
    // SQLite refuses to bind to a statement that is still in the middle of its rows, so the reset
    // comes first. Clearing turns parameters the caller forgets into NULL rather than values of
    // the previous call. The texts are copied (SQLITE_TRANSIENT), so they need not outlive this
    // call.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    int index = 0;
    for (std::string_view text : texts) {
        sqlite3_bind_text(s, ++index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    return s;
}

// True means a row is ready to read, false that the statement has finished. After true the
// statement stays open, and with it its read of the database, until it is reset.
bool SqliteDatabase::Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string why = sqlite3_errmsg(db_);
    sqlite3_reset(s);
    throw StoreError("sqlite: " + why);
}

bool SqliteDatabase::InsertPlayer(const std::string& environment, const std::string& playerId,
                                  const std::string& tokenHash) {
    Step(Bind(kInsertPlayer, {environment, playerId, tokenHash}));
    // An id already taken is ignored by the insert and keeps its old token hash; no row changes
    // then, and the answer is false.
    return sqlite3_changes(db_) == 1;
}

std::optional<std::string> SqliteDatabase::TokenHash(const std::string& environment,
                                                     const std::string& playerId) {
    sqlite3_stmt* s = Bind(kSelectToken, {environment, playerId});
    std::optional<std::string> hash;
    // The column's text belongs to the statement and is gone after the reset, so it is copied into
    // the string first.
    if (Step(s)) hash = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_reset(s);
    return hash;
}

std::optional<std::int64_t> SqliteDatabase::Score(const std::string& environment,
                                                  const std::string& board,
                                                  const std::string& playerId) {
    sqlite3_stmt* s = Bind(kSelectScore, {environment, board, playerId});
    std::optional<std::int64_t> score;
    if (Step(s)) score = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    return score;
}

// Runs one bucket statement for one level. The reset leaves sqlite3_changes as the step set it,
// and the callers rely on that to see whether a row was touched.
void SqliteDatabase::Bucket(Statement which, const std::string& environment,
                            const std::string& board, int level, std::int64_t bucket) {
    sqlite3_stmt* s = Bind(which, {environment, board});
    sqlite3_bind_int(s, 3, level);
    sqlite3_bind_int64(s, 4, bucket);
    Step(s);
    sqlite3_reset(s);
}

// A player's score moves from one bucket to another at every level where the two differ
// (from the lowest level up; once they agree, every level above agrees too).
void SqliteDatabase::MoveBuckets(const std::string& environment, const std::string& board,
                                 std::optional<std::int64_t> from, std::int64_t to) {
    for (int level = 0; level < kLevels; ++level) {
        std::int64_t target = to >> (level * kBits);
        if (from) {
            std::int64_t source = *from >> (level * kBits);
            // Going from 300 to 310 moves level 0 from bucket 300 to 310 and level 1 from 18 to
            // 19; at level 2 both are in bucket 1, so the loop ends there. Without a former score,
            // all levels are added to.
            if (source == target) break;
            Bucket(kTakeFromBucket, environment, board, level, source);
            // The update only touches counts above 1, so no change means this was the bucket's
            // last player and the row is deleted. Empty buckets therefore leave no rows behind.
            if (sqlite3_changes(db_) == 0) Bucket(kDropBucket, environment, board, level, source);
        }
        Bucket(kAddToBucket, environment, board, level, target);
    }
}

// Keeps the player's best: an equal or lower score writes nothing, and the answer is the score
// that stands afterwards. No transaction is opened here, so the caller has to hold one for the
// row, the board size and the buckets to change as a unit.
std::int64_t SqliteDatabase::RaiseScore(const std::string& environment, const std::string& board,
                                        const std::string& playerId, std::int64_t score) {
    auto stored = Score(environment, board, playerId);
    if (stored && *stored >= score) return *stored;
    sqlite3_stmt* s = Bind(stored ? kRaiseScore : kInsertScore, {environment, board, playerId});
    sqlite3_bind_int64(s, 4, score);
    Step(s);
    // Only a first score adds a player to the board; a raised one leaves the size alone.
    if (!stored) Step(Bind(kGrowBoard, {environment, board}));
    MoveBuckets(environment, board, stored, score);
    return score;
}

// Players with a higher score, from the buckets: at every level, the siblings after the
// score's own bucket under the same parent; then the players tied on it with greater ids.
std::int64_t SqliteDatabase::CountAbove(const std::string& environment, const std::string& board,
                                        const std::string& playerId, std::int64_t score) {
    std::int64_t above = 0;
    sqlite3_stmt* sum = statements_[kSumBuckets];
    for (int level = 0; level < kLevels; ++level) {
        std::int64_t bucket = score >> (level * kBits);
        // Setting the low four bits gives the last of the 16 siblings. For 300, level 0 sums
        // buckets 301 to 303, level 1 sums 19 to 31 (scores 304 to 511), level 2 sums 2 to 15 (512
        // to 4095), and so on. The ranges neither overlap nor leave gaps, so each higher score is
        // counted once, from at most 15 rows a level.
        std::int64_t lastSibling = bucket | ((std::int64_t{1} << kBits) - 1);
        // The last sibling has nothing after it under its parent; the next level counts what lies
        // beyond.
        if (bucket == lastSibling) continue;
        Bind(kSumBuckets, {environment, board});
        sqlite3_bind_int(sum, 3, level);
        sqlite3_bind_int64(sum, 4, bucket + 1);
        sqlite3_bind_int64(sum, 5, lastSibling);
        if (Step(sum)) above += sqlite3_column_int64(sum, 0);
        sqlite3_reset(sum);
    }
    // Ties are broken by the greater id, as in the order of Top, so a player's rank here equals
    // their place in that list.
    sqlite3_stmt* ties = Bind(kCountTies, {environment, board});
    sqlite3_bind_int64(ties, 3, score);
    sqlite3_bind_text(ties, 4, playerId.data(), static_cast<int>(playerId.size()),
                      SQLITE_TRANSIENT);
    if (Step(ties)) above += sqlite3_column_int64(ties, 0);
    sqlite3_reset(ties);
    return above;
}

std::optional<Entry> SqliteDatabase::EntryOf(const std::string& environment,
                                             const std::string& board,
                                             const std::string& playerId) {
    auto score = Score(environment, board, playerId);
    if (!score) return std::nullopt;
    // Ranks start at 1: with nobody above, the count is 0 and the player is first.
    return Entry{playerId, *score, CountAbove(environment, board, playerId, *score) + 1, ""};
}

std::vector<Entry> SqliteDatabase::Top(const std::string& environment, const std::string& board,
                                       int limit) {
    sqlite3_stmt* s = Bind(kSelectTop, {environment, board});
    // A limit of 0 gives no rows, while SQLite reads a negative one as no limit at all.
    sqlite3_bind_int(s, 3, limit);
    std::vector<Entry> entries;
    while (Step(s)) {
        // The rank is taken from the size before the push, so the first row gets 0 + 1. Equal
        // scores still get different ranks.
        entries.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                           sqlite3_column_int64(s, 1),
                           static_cast<std::int64_t>(entries.size()) + 1, ""});
    }
    sqlite3_reset(s);
    return entries;
}

std::int64_t SqliteDatabase::BoardSize(const std::string& environment, const std::string& board) {
    sqlite3_stmt* s = Bind(kBoardSize, {environment, board});
    // A board nobody has scored on has no row here and counts as 0.
    std::int64_t count = Step(s) ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return count;
}

bool SqliteDatabase::DropScore(const std::string& environment, const std::string& board,
                               const std::string& playerId) {
    // The score is read before its row is deleted, because the buckets to take the player out of
    // are worked out from it. As in RaiseScore, the caller's transaction holds the steps together.
    auto score = Score(environment, board, playerId);
    if (!score) return false;
    Step(Query("DELETE FROM scores WHERE environment = ?1 AND board = ?2 AND player_id = ?3",
               {environment, board, playerId}));
    Step(Query("UPDATE board_sizes SET players = players - 1 WHERE environment = ?1 AND board = ?2",
               {environment, board}));
    // Here all levels are visited, with no early end as in MoveBuckets, since the player leaves
    // the board and is counted nowhere afterwards.
    for (int level = 0; level < kLevels; ++level) {
        std::int64_t bucket = *score >> (level * kBits);
        Bucket(kTakeFromBucket, environment, board, level, bucket);
        if (sqlite3_changes(db_) == 0) Bucket(kDropBucket, environment, board, level, bucket);
    }
    return true;
}

// Clears the board from all three tables, so a later score under the same name starts from an
// empty board. A board that does not exist is no error.
void SqliteDatabase::DropBoard(const std::string& environment, const std::string& board) {
    Step(Query("DELETE FROM scores WHERE environment = ?1 AND board = ?2", {environment, board}));
    Step(Query("DELETE FROM score_buckets WHERE environment = ?1 AND board = ?2",
               {environment, board}));
    Step(Query("DELETE FROM board_sizes WHERE environment = ?1 AND board = ?2",
               {environment, board}));
}

// Compiles a statement at its first use and keeps it for later calls. Calls with the same sql
// share one statement, so a new call ends any rows still being read from the former.
sqlite3_stmt* SqliteDatabase::Query(const char* sql,
                                    std::initializer_list<std::string_view> texts) {
    sqlite3_stmt*& s = queries_[sql];
    if (!s &&
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        // Removes the entry that the lookup above created, so a failed statement leaves no null in
        // the map. The reference s is dead from here on.
        queries_.erase(sql);
        throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    return Rebound(s, texts);
}

}  // namespace lb
