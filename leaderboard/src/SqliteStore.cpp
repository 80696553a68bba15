/*
 * Serves the leaderboard from one SQLite file to coroutines, with one writer thread and a pool of
 * reader connections. Commit queues a write as a closure; WriterLoop takes all that are waiting,
 * and CommitBatch runs them in one transaction and resumes their callers afterwards. A read goes
 * through ReadOnce, which leases a connection on a pool thread and wraps the closure in a
 * transaction of its own. The queue is guarded by writesMutex_, the idle readers by readersMutex_.
 * The tables must be migrated before a reader prepares its statements. Backup stands apart and
 * opens its own connections.
 */
#include "SqliteStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <fcntl.h>

namespace lb {

namespace {

// Every connection keeps a page cache of its own (2 MiB by default); a reader keeps a small
// one, the kernel's cache holds the file for all of them.
constexpr const char* kReaderCache = "PRAGMA cache_size = -256";  // KiB

// Works for a directory as well as a file, as a directory can only be opened for reading. Backup
// needs both: the file for its contents, the directory for the rename.
void SyncFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The closure owns copies of its texts, since it runs later on the writer's thread. It returns
// nothing, so the answer travels through `created`, which the waiting caller shares.
std::function<void(SqliteDatabase&)> InsertPlayer(std::string environment, std::string playerId,
                                                  std::string tokenHash,
                                                  std::shared_ptr<bool> created) {
    return
        [=](SqliteDatabase& db) { *created = db.InsertPlayer(environment, playerId, tokenHash); };
}

std::function<void(SqliteDatabase&)> RaiseScore(std::string environment, std::string board,
                                                std::string playerId, std::int64_t score,
                                                std::shared_ptr<std::int64_t> kept) {
    return [=](SqliteDatabase& db) { *kept = db.RaiseScore(environment, board, playerId, score); };
}

// The closure's own type is kept, not wrapped in a std::function, so that ReadOnce can derive its
// result type from it.
auto ReadToken(std::string environment, std::string playerId) {
    return [=](SqliteDatabase& db) { return db.TokenHash(environment, playerId); };
}

// Three reads in one closure share one transaction, so the rank can't come out greater than the
// count because of a write in between.
auto ReadEntry(std::string environment, std::string board, std::string playerId) {
    return [=](SqliteDatabase& db) {
        PlayerRead read;
        read.tokenHash = db.TokenHash(environment, playerId);
        read.entry = db.EntryOf(environment, board, playerId);
        read.count = db.BoardSize(environment, board);
        return read;
    };
}

auto ReadFirst(std::string environment, std::string board, int limit) {
    return [=](SqliteDatabase& db) {
        return TopRead{db.Top(environment, board, limit), db.BoardSize(environment, board)};
    };
}

// What a write answers, once its commit is durable.
template <class T>
asio::awaitable<T> AfterCommit(asio::awaitable<bool> commit, std::shared_ptr<T> out) {
    // The writer's closure fills `out` on another thread, so it may only be read once this has
    // resumed.
    co_await std::move(commit);
    co_return std::move(*out);
}

// For calls with nothing to answer: their closures return true only because CommitFor needs a
// value to carry.
asio::awaitable<void> Discard(asio::awaitable<bool> call) {
    co_await std::move(call);
}

// Reads a real table, so it needs both an open file and a migrated schema. An empty table passes
// too, since no row is asked for.
auto ProbeRead() {
    return [](SqliteDatabase& db) {
        db.Exec("SELECT 1 FROM players LIMIT 1");
        return true;
    };
}

}  // namespace

// A reader for the length of one call. The pool has as many threads as readers, so one is
// always free.
class SqliteStore::Lease {
  public:
    // back() needs a non-empty list. That holds because a lease is taken only inside a pool task,
    // one per task, and there are as many readers as threads. The last reader returned goes out
    // first.
    explicit Lease(SqliteStore& store) : store_(store) {
        std::lock_guard lock(store_.readersMutex_);
        database_ = std::move(store_.idleReaders_.back());
        store_.idleReaders_.pop_back();
    }
    // Gives the connection back also when the read throws. By then ReadOnce has ended the
    // transaction, so the next taker can begin its own.
    ~Lease() {
        std::lock_guard lock(store_.readersMutex_);
        store_.idleReaders_.push_back(std::move(database_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqliteDatabase& operator*() { return *database_; }

  private:
    SqliteStore& store_;
    std::unique_ptr<SqliteDatabase> database_;
};

// Zero or negative readers count as one, here and in the loop below. The two must agree, or Lease
// could find the list empty.
SqliteStore::SqliteStore(const std::filesystem::path& file, Options options)
    : file_(file), options_(options), readerPool_(std::max(options.readers, 1)) {
    // The order matters: statements are compiled against existing tables, so migration comes
    // before Prepare, and before the readers below open.
    writer_ = std::make_unique<SqliteDatabase>(file);
    writer_->Migrate();
    writer_->Prepare();
    // The hook replaces SQLite's own automatic checkpoint: CheckpointWhenLong runs instead.
    sqlite3_wal_hook(
        writer_->db(),
        [](void* seen, sqlite3*, const char*, int pages) {
            *static_cast<int*>(seen) = pages;
            // The hook runs inside the commit, on the writer's thread, where CheckpointWhenLong
            // also reads the count, so it needs no lock. Another return code would surface as an
            // error of the commit.
            return SQLITE_OK;
        },
        &walPagesSeen_);
    for (int i = 0; i < std::max(options.readers, 1); ++i) {
        auto reader = std::make_unique<SqliteDatabase>(file);
        // With eight readers the caches stay within 2 MiB together, instead of 16.
        reader->Exec(kReaderCache);
        reader->Prepare();
        idleReaders_.push_back(std::move(reader));
    }
    // Started last, as the loop uses the writer and the queue from its first moment.
    writerThread_ = std::thread([this] { WriterLoop(); });
}

SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(writesMutex_);
        // Set under the mutex, so that the writer can't check the flag, miss the change and then
        // sleep through the notification.
        stopping_ = true;
    }
    writesChanged_.notify_all();
    // Returns only when the queue is empty, so writes queued before are still committed. Then the
    // running reads are waited for, as they use the idle list and its mutex.
    writerThread_.join();
    readerPool_.join();
}

asio::awaitable<bool> SqliteStore::Commit(std::function<void(SqliteDatabase&)> work) {
    return Suspend<bool>([this, work = std::move(work)](Resume<bool> done) mutable {
        {
            std::lock_guard lock(writesMutex_);
            pending_.push_back({std::move(work), std::move(done)});
        }
        // Notified after the lock is released, so the woken writer needn't wait for it. There is
        // one writer, so one wake is enough.
        writesChanged_.notify_one();
    });
}

void SqliteStore::WriterLoop() {
    std::unique_lock lock(writesMutex_);
    for (;;) {
        writesChanged_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        // Woken with nothing queued means stopping. With writes still queued, the loop goes on and
        // commits them first.
        if (pending_.empty()) return;
        // Takes the whole queue: 40 writes that arrive during one commit share the next one, and
        // with it a single sync.
        std::vector<Write> batch(std::make_move_iterator(pending_.begin()),
                                 std::make_move_iterator(pending_.end()));
        pending_.clear();
        // Unlocked while SQLite works, so Commit can go on queueing during a slow sync.
        lock.unlock();
        CommitBatch(batch);
        // After the batch's callers are resumed, so they don't wait for the checkpoint; only the
        // next batch does.
        CheckpointWhenLong();
        lock.lock();
    }
}

void SqliteStore::CommitBatch(std::vector<Write>& batch) {
    std::vector<std::exception_ptr> errors(batch.size());
    try {
        // IMMEDIATE takes the write lock at the start, so a busy database shows before any work
        // has run and not at the first write in the middle.
        writer_->Exec("BEGIN IMMEDIATE");
        // A write that fails alone (its own statement) fails alone; the others still commit.
        for (size_t i = 0; i < batch.size(); ++i) {
            try {
                // Works run in queue order and see what earlier ones in the batch did: of two uses
                // of one ticket, the second finds it used.
                batch[i].work(*writer_);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
        writer_->Exec("COMMIT");  // synced before it returns
    } catch (...) {
        // Plain sqlite3_exec with its result ignored: when BEGIN itself failed there is nothing to
        // roll back, and that must not replace the first error.
        sqlite3_exec(writer_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        // Every slot is overwritten, also those of writes that went well, since none of them was
        // committed.
        std::fill(errors.begin(), errors.end(), std::current_exception());
    }
    // Callers are resumed only here, when the outcome is final. An empty slot means success:
    // errors of {none, e, none} answer true, false, true.
    for (size_t i = 0; i < batch.size(); ++i) batch[i].done(errors[i], !errors[i]);
}

// Readers that are always busy keep a passive checkpoint from ever reaching the WAL's end,
// and the WAL then only grows. A TRUNCATE checkpoint waits (the busy timeout) for the
// readers of older snapshots to finish, copies everything back and empties the file.
void SqliteStore::CheckpointWhenLong() {
    if (walPagesSeen_ < options_.walPages) return;
    int rc = sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                       nullptr);
    // When readers hold on past the timeout, a passive checkpoint still copies back what it can
    // without waiting.
    if (rc != SQLITE_OK) {
        sqlite3_wal_checkpoint_v2(writer_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
    }
    // Reset even if the file wasn't emptied, so the next try waits for a commit, whose hook
    // reports the true length again.
    walPagesSeen_ = 0;
}

template <class Read>
auto SqliteStore::ReadOnce(Read read)
    -> asio::awaitable<std::invoke_result_t<Read&, SqliteDatabase&>> {
    return RunOn(readerPool_, [this, read = std::move(read)]() mutable {
        // Leased inside the pool task, not before it, so that no more leases are out than there
        // are threads.
        Lease reader(*this);
        // One read transaction, so that everything read comes from the same moment.
        (*reader).Exec("BEGIN");
        try {
            // A plain BEGIN is deferred: the snapshot is fixed by the first SELECT in here and
            // holds for those that follow.
            auto result = read(*reader);
            (*reader).Exec("COMMIT");
            return result;
        } catch (...) {
            // The transaction must end before the lease returns the connection, or the next BEGIN
            // on it would fail. The result is ignored so that the read's own error is the one
            // rethrown.
            sqlite3_exec((*reader).db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

// The closures handed to the writer and the readers are made here, outside the coroutines
// (see Suspend).
asio::awaitable<bool> SqliteStore::CreatePlayer(std::string environment, std::string playerId,
                                                std::string tokenHash) {
    auto created = std::make_shared<bool>(false);
    co_await Commit(
        InsertPlayer(std::move(environment), std::move(playerId), std::move(tokenHash), created));
    co_return *created;
}

asio::awaitable<std::optional<std::string>> SqliteStore::TokenHash(std::string environment,
                                                                   std::string playerId) {
    return ReadOnce(ReadToken(std::move(environment), std::move(playerId)));
}

asio::awaitable<std::int64_t> SqliteStore::SubmitScore(std::string environment, std::string board,
                                                       std::string playerId, std::int64_t score) {
    // Starts as the submitted score; the writer replaces it with the one kept. With 90 stored,
    // submitting 70 answers 90.
    auto kept = std::make_shared<std::int64_t>(score);
    co_await Commit(
        RaiseScore(std::move(environment), std::move(board), std::move(playerId), score, kept));
    co_return *kept;
}

asio::awaitable<PlayerRead> SqliteStore::ReadPlayer(std::string environment, std::string board,
                                                    std::string playerId) {
    return ReadOnce(ReadEntry(std::move(environment), std::move(board), std::move(playerId)));
}

asio::awaitable<TopRead> SqliteStore::ReadTop(std::string environment, std::string board,
                                              int limit) {
    return ReadOnce(ReadFirst(std::move(environment), std::move(board), limit));
}

asio::awaitable<bool> SqliteStore::Ready() {
    try {
        // Awaited inside the try, so that a StoreError from the read is caught here and becomes
        // false; other exceptions pass through.
        co_return co_await ReadOnce(ProbeRead());
    } catch (const StoreError&) {
        co_return false;
    }
}

template <class T, class Work>
asio::awaitable<T> SqliteStore::CommitFor(Work work) {
    // Turns a work that returns T into the void closure Commit takes. The closure and AfterCommit
    // share `out`, so it lives until the later of them is done. T must be default constructible.
    auto out = std::make_shared<T>();
    return AfterCommit<T>(
        Commit([out, work = std::move(work)](SqliteDatabase& db) mutable { *out = work(db); }),
        out);
}

// The calls below are plain functions that hand their closures to the writer or a reader.
asio::awaitable<std::optional<std::string>> SqliteStore::PlayerOfToken(std::string environment,
                                                                       std::string tokenHash) {
    return ReadOnce([=](SqliteDatabase& db) { return db.PlayerOfToken(environment, tokenHash); });
}

// The token's index is the players table's own.
asio::awaitable<void> SqliteStore::IndexToken(std::string, std::string, std::string) {
    co_return;
}

asio::awaitable<void> SqliteStore::SaveTicket(std::string environment, Ticket ticket,
                                              std::int64_t keepMs) {
    return Discard(CommitFor<bool>([=](SqliteDatabase& db) {
        // Counted from the issue, not from now: issued at 1,000,000 and kept for 60,000, the
        // ticket may be deleted once nowMs reaches 1,060,000.
        db.SaveTicket(environment, ticket, ticket.issuedMs + keepMs);
        return true;
    }));
}

asio::awaitable<std::optional<Ticket>> SqliteStore::ReadTicket(std::string environment,
                                                               std::string ticketId) {
    return ReadOnce([=](SqliteDatabase& db) { return db.ReadTicket(environment, ticketId); });
}

asio::awaitable<bool> SqliteStore::UseTicket(std::string environment, std::string ticketId) {
    // A write, though it answers a question: all uses pass through the one writer, so of two at
    // the same time only one gets true.
    return CommitFor<bool>([=](SqliteDatabase& db) { return db.UseTicket(environment, ticketId); });
}

asio::awaitable<std::vector<Standing>> SqliteStore::Book(std::string environment,
                                                         std::string playerId, std::int64_t score,
                                                         std::vector<Period> periods,
                                                         std::int64_t) {
    // The last parameter goes unused, as each period brings its own drop time.
    return CommitFor<std::vector<Standing>>(
        [=](SqliteDatabase& db) { return db.Book(environment, playerId, score, periods); });
}

asio::awaitable<TopRead> SqliteStore::ReadBoard(std::string environment, std::string period,
                                                int limit) {
    return ReadOnce([=](SqliteDatabase& db) {
        return TopRead{db.TopNamed(environment, period, limit), db.BoardSize(environment, period)};
    });
}

asio::awaitable<AroundRead> SqliteStore::ReadAround(std::string environment, std::string period,
                                                    std::string playerId, int n) {
    return ReadOnce(
        [=](SqliteDatabase& db) { return db.Around(environment, period, playerId, n); });
}

asio::awaitable<void> SqliteStore::SetName(std::string environment, std::string playerId,
                                           std::string name) {
    return Discard(CommitFor<bool>([=](SqliteDatabase& db) {
        db.SetName(environment, playerId, name);
        return true;
    }));
}

asio::awaitable<std::string> SqliteStore::SharedValue(std::string name, std::string proposal) {
    // Goes to the writer because it may insert, and so its read-back sees that insert in the same
    // transaction.
    return CommitFor<std::string>(
        [=](SqliteDatabase& db) { return db.SharedValue(name, proposal); });
}

asio::awaitable<void> SqliteStore::DropExpired(std::string environment, std::int64_t nowMs) {
    return Discard(CommitFor<bool>([=](SqliteDatabase& db) {
        // One call clears at most one period and 1000 tickets, so a backlog takes repeated calls.
        db.DropExpired(environment, nowMs);
        return true;
    }));
}

asio::awaitable<bool> SqliteStore::SetHidden(std::string environment, std::string playerId,
                                             bool hidden, std::vector<Period> periods,
                                             std::int64_t) {
    return CommitFor<bool>(
        [=](SqliteDatabase& db) { return db.SetHidden(environment, playerId, hidden, periods); });
}

asio::awaitable<bool> SqliteStore::RemovePlayer(std::string environment, std::string playerId,
                                                std::vector<std::string>, std::vector<Period>) {
    // The boards and periods passed in aren't needed: the database finds the player's boards in
    // its own rows.
    return CommitFor<bool>(
        [=](SqliteDatabase& db) { return db.RemovePlayer(environment, playerId); });
}

// Copies to a side file and renames it at the end, so `target` is either the earlier backup or a
// complete new one, never a half-written file.
void SqliteStore::Backup(const std::filesystem::path& source, const std::filesystem::path& target) {
    SqliteDatabase from(source);
    const std::filesystem::path partial = target.string() + ".partial";
    // Clears what an interrupted run may have left; a missing file is no error.
    std::filesystem::remove(partial);
    {
        SqliteDatabase to(partial);
        sqlite3_backup* backup = sqlite3_backup_init(to.db(), "main", from.db(), "main");
        if (!backup) throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(to.db()));
        int rc = SQLITE_OK;
        // A few hundred pages at a time, so that the servers' writes go on between steps.
        while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY ||
               rc == SQLITE_LOCKED) {
            // Busy and locked are passing states, tried again after 20 ms; after a good step the
            // loop goes straight on. A file of 1000 pages takes steps of 256, 256, 256 and 232,
            // the last answering SQLITE_DONE.
            if (rc != SQLITE_OK) sqlite3_sleep(20);
        }
        // Finished before the result is checked, so the handle is released on the throwing path
        // too.
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) throw StoreError(std::string("sqlite: ") + sqlite3_errstr(rc));
        // Moves all pages into the main file, as only that one is renamed. The side files can go
        // once the block has closed the connection.
        to.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::filesystem::remove(partial.string() + "-wal");
    std::filesystem::remove(partial.string() + "-shm");
    // The contents are synced before the rename and the directory after it. Otherwise a power loss
    // could leave the new name on data that never reached the disk.
    SyncFile(partial);
    std::filesystem::rename(partial, target);
    // A bare file name such as "backup.db" has an empty parent, which means the current directory.
    SyncFile(target.parent_path().empty() ? "." : target.parent_path());
}

}  // namespace lb
