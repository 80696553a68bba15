#include "SqliteStore.h"

#include <sqlite3.h>

#include <array>
#include <utility>

namespace lb {

namespace {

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
)sql";

// The statements every connection prepares once, by their place in this list.
enum Statement {
    kInsertPlayer,
    kSelectToken,
    kInsertScore,
    kRaiseScore,
    kGrowBoard,
    kSelectScore,
    kCountAbove,
    kSelectTop,
    kBoardSize,
    kStatementCount
};

const std::array<const char*, kStatementCount> kStatements = {
    "INSERT OR IGNORE INTO players (environment, player_id, token_hash) VALUES (?1, ?2, ?3)",
    "SELECT token_hash FROM players WHERE environment = ?1 AND player_id = ?2",
    "INSERT INTO scores (environment, board, player_id, score) VALUES (?1, ?2, ?3, ?4)",
    "UPDATE scores SET score = ?4 WHERE environment = ?1 AND board = ?2 AND player_id = ?3 "
    "AND score < ?4",
    // The number of players per board, kept with every first score: counting them is a scan.
    "INSERT INTO board_sizes (environment, board, players) VALUES (?1, ?2, 1) "
    "ON CONFLICT (environment, board) DO UPDATE SET players = players + 1",
    "SELECT score FROM scores WHERE environment = ?1 AND board = ?2 AND player_id = ?3",
    // Two range counts over the rank index: higher scores, then equal scores with greater ids.
    "SELECT (SELECT COUNT(*) FROM scores WHERE environment = ?1 AND board = ?2 AND score > ?3) + "
    "(SELECT COUNT(*) FROM scores WHERE environment = ?1 AND board = ?2 AND score = ?3 "
    "AND player_id > ?4)",
    "SELECT player_id, score FROM scores WHERE environment = ?1 AND board = ?2 "
    "ORDER BY score DESC, player_id DESC LIMIT ?3",
    "SELECT players FROM board_sizes WHERE environment = ?1 AND board = ?2",
};

// Every connection keeps a page cache of its own (2 MiB by default): with a reader for every
// worker thread the resident size grew for many minutes as they filled. A reader keeps a
// small one; the kernel's cache holds the file for all of them.
constexpr const char* kReaderCache = "PRAGMA cache_size = -256";  // KiB

}  // namespace

// One open database with its prepared statements.
class SqliteStore::Connection {
  public:
    explicit Connection(const std::filesystem::path& file) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + file.string() + ": " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
    }
    ~Connection() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StoreError("sqlite: " + why);
        }
    }

    void Prepare() {
        for (int i = 0; i < kStatementCount; ++i) {
            if (sqlite3_prepare_v3(db_, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT,
                                   &statements_[i], nullptr) != SQLITE_OK) {
                throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
            }
        }
    }

    // A statement, reset, with its text parameters bound in order.
    template <class... Texts>
    sqlite3_stmt* Bind(Statement which, const Texts&... texts) {
        sqlite3_stmt* s = statements_[which];
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        int index = 0;
        (sqlite3_bind_text(s, ++index, texts.data(), static_cast<int>(texts.size()),
                           SQLITE_TRANSIENT),
         ...);
        return s;
    }

    // Steps once: true with a row, false when done; throws on an error.
    bool Step(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(s);
        throw StoreError("sqlite: " + why);
    }

    std::int64_t CountAbove(const std::string& environment, const std::string& board,
                            const std::string& playerId, std::int64_t score) {
        sqlite3_stmt* s = Bind(kCountAbove, environment, board);
        sqlite3_bind_int64(s, 3, score);
        sqlite3_bind_text(s, 4, playerId.data(), static_cast<int>(playerId.size()),
                          SQLITE_TRANSIENT);
        Step(s);
        std::int64_t above = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return above;
    }

    std::optional<std::int64_t> Score(const std::string& environment, const std::string& board,
                                      const std::string& playerId) {
        sqlite3_stmt* s = Bind(kSelectScore, environment, board, playerId);
        std::optional<std::int64_t> score;
        if (Step(s)) score = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return score;
    }

    std::optional<Entry> EntryOf(const std::string& environment, const std::string& board,
                                 const std::string& playerId) {
        auto score = Score(environment, board, playerId);
        if (!score) return std::nullopt;
        return Entry{playerId, *score, CountAbove(environment, board, playerId, *score) + 1};
    }

    sqlite3* db() { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::array<sqlite3_stmt*, kStatementCount> statements_{};
};

class SqliteStore::Lease {
  public:
    explicit Lease(SqliteStore& store) : store_(store) {
        std::unique_lock lock(store_.readersMutex_);
        store_.readerFree_.wait(lock, [&] { return !store_.idleReaders_.empty(); });
        connection_ = std::move(store_.idleReaders_.back());
        store_.idleReaders_.pop_back();
    }
    ~Lease() {
        {
            std::lock_guard lock(store_.readersMutex_);
            store_.idleReaders_.push_back(std::move(connection_));
        }
        store_.readerFree_.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() { return connection_.get(); }

  private:
    SqliteStore& store_;
    std::unique_ptr<Connection> connection_;
};

SqliteStore::SqliteStore(const std::filesystem::path& file, int readers) : file_(file) {
    writer_ = std::make_unique<Connection>(file);
    writer_->Exec(kSchema);
    writer_->Prepare();
    for (int i = 0; i < std::max(readers, 1); ++i) {
        auto reader = std::make_unique<Connection>(file);
        reader->Exec(kReaderCache);
        reader->Prepare();
        idleReaders_.push_back(std::move(reader));
    }
    writerThread_ = std::thread([this] { WriterLoop(); });
}

SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(writesMutex_);
        stopping_ = true;
    }
    writesChanged_.notify_all();
    writerThread_.join();
}

void SqliteStore::Commit(std::function<void(Connection&)> work) {
    Write write{std::move(work), false, nullptr};
    std::unique_lock lock(writesMutex_);
    pending_.push_back(&write);
    writesChanged_.notify_all();
    writesChanged_.wait(lock, [&] { return write.done; });
    if (write.error) std::rethrow_exception(write.error);
}

void SqliteStore::WriterLoop() {
    std::unique_lock lock(writesMutex_);
    for (;;) {
        writesChanged_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;
        std::vector<Write*> batch(pending_.begin(), pending_.end());
        pending_.clear();
        lock.unlock();
        CommitBatch(batch);
        lock.lock();
        for (Write* w : batch) w->done = true;
        writesChanged_.notify_all();
    }
}

void SqliteStore::CommitBatch(std::vector<Write*>& batch) {
    try {
        writer_->Exec("BEGIN IMMEDIATE");
    } catch (...) {
        for (Write* w : batch) w->error = std::current_exception();
        return;
    }
    // A write that fails alone (its own statement) fails alone; the others still commit.
    for (Write* w : batch) {
        try {
            w->work(*writer_);
        } catch (...) {
            w->error = std::current_exception();
        }
    }
    try {
        writer_->Exec("COMMIT");  // synced before it returns
    } catch (...) {
        sqlite3_exec(writer_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        for (Write* w : batch) w->error = std::current_exception();
    }
}

bool SqliteStore::CreatePlayer(const std::string& environment, const std::string& playerId,
                               const std::string& tokenHash) {
    bool created = false;
    Commit([&](Connection& c) {
        c.Step(c.Bind(kInsertPlayer, environment, playerId, tokenHash));
        created = sqlite3_changes(c.db()) == 1;
    });
    return created;
}

std::optional<std::string> SqliteStore::TokenHash(const std::string& environment,
                                                  const std::string& playerId) {
    Lease reader(*this);
    sqlite3_stmt* s = reader->Bind(kSelectToken, environment, playerId);
    std::optional<std::string> hash;
    if (reader->Step(s)) hash = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_reset(s);
    return hash;
}

std::int64_t SqliteStore::SubmitScore(const std::string& environment, const std::string& board,
                                      const std::string& playerId, std::int64_t score) {
    std::int64_t kept = score;
    Commit([&](Connection& c) {
        auto stored = c.Score(environment, board, playerId);
        if (!stored) {
            sqlite3_stmt* s = c.Bind(kInsertScore, environment, board, playerId);
            sqlite3_bind_int64(s, 4, score);
            c.Step(s);
            c.Step(c.Bind(kGrowBoard, environment, board));
        } else if (*stored < score) {
            sqlite3_stmt* s = c.Bind(kRaiseScore, environment, board, playerId);
            sqlite3_bind_int64(s, 4, score);
            c.Step(s);
        } else {
            kept = *stored;
        }
    });
    return kept;
}

std::optional<Entry> SqliteStore::PlayerEntry(const std::string& environment,
                                              const std::string& board,
                                              const std::string& playerId) {
    Lease reader(*this);
    // One read transaction, so that the score and its rank come from the same moment.
    reader->Exec("BEGIN");
    try {
        auto entry = reader->EntryOf(environment, board, playerId);
        reader->Exec("COMMIT");
        return entry;
    } catch (...) {
        sqlite3_exec(reader->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<Entry> SqliteStore::Top(const std::string& environment, const std::string& board,
                                    int limit) {
    Lease reader(*this);
    sqlite3_stmt* s = reader->Bind(kSelectTop, environment, board);
    sqlite3_bind_int(s, 3, limit);
    std::vector<Entry> entries;
    while (reader->Step(s)) {
        entries.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                           sqlite3_column_int64(s, 1),
                           static_cast<std::int64_t>(entries.size()) + 1});
    }
    sqlite3_reset(s);
    return entries;
}

std::int64_t SqliteStore::Count(const std::string& environment, const std::string& board) {
    Lease reader(*this);
    sqlite3_stmt* s = reader->Bind(kBoardSize, environment, board);
    std::int64_t count = reader->Step(s) ? sqlite3_column_int64(s, 0) : 0;
    sqlite3_reset(s);
    return count;
}

bool SqliteStore::Healthy() {
    try {
        Lease reader(*this);
        reader->Exec("SELECT 1 FROM players LIMIT 1");
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

}  // namespace lb
