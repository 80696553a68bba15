#pragma once
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SqliteDatabase.h"
#include "Store.h"

namespace lb {

// Players and scores in one SQLite file: WAL journal, a full sync at every commit (an
// answered write survives a killed server). Reads run on a pool of reader connections, one a
// thread; writes go to one writer thread, and the writes waiting when a commit begins share
// it. The WAL is checkpointed and cut back whenever it passes `walPages` pages, so that it
// stays a few megabytes under any load.
class SqliteStore : public Store {
  public:
    struct Options {
        int readers = 4;
        int walPages = 1000;  // of 4 KiB
    };
    SqliteStore(const std::filesystem::path& file, Options options);
    ~SqliteStore() override;

    std::string Kind() const override { return "sqlite"; }
    asio::awaitable<bool> CreatePlayer(std::string environment, std::string playerId,
                                       std::string tokenHash) override;
    asio::awaitable<std::optional<std::string>> TokenHash(std::string environment,
                                                          std::string playerId) override;
    asio::awaitable<std::int64_t> SubmitScore(std::string environment, std::string board,
                                              std::string playerId, std::int64_t score) override;
    asio::awaitable<PlayerRead> ReadPlayer(std::string environment, std::string board,
                                           std::string playerId) override;
    asio::awaitable<TopRead> ReadTop(std::string environment, std::string board,
                                     int limit) override;
    asio::awaitable<bool> Ready() override;

    asio::awaitable<std::optional<std::string>> PlayerOfToken(std::string environment,
                                                              std::string tokenHash) override;
    asio::awaitable<void> IndexToken(std::string, std::string, std::string) override;
    asio::awaitable<void> SaveTicket(std::string environment, Ticket ticket,
                                     std::int64_t keepMs) override;
    asio::awaitable<std::optional<Ticket>> ReadTicket(std::string environment,
                                                      std::string ticketId) override;
    asio::awaitable<bool> UseTicket(std::string environment, std::string ticketId) override;
    asio::awaitable<std::vector<Standing>> Book(std::string environment, std::string playerId,
                                                std::int64_t score, std::vector<Period> periods,
                                                std::int64_t nowMs) override;
    asio::awaitable<TopRead> ReadBoard(std::string environment, std::string period,
                                       int limit) override;
    asio::awaitable<AroundRead> ReadAround(std::string environment, std::string period,
                                           std::string playerId, int n) override;
    asio::awaitable<void> SetName(std::string environment, std::string playerId,
                                  std::string name) override;
    asio::awaitable<std::string> SharedValue(std::string name, std::string proposal) override;
    asio::awaitable<void> DropExpired(std::string environment, std::int64_t nowMs) override;
    asio::awaitable<bool> SetHidden(std::string environment, std::string playerId, bool hidden,
                                    std::vector<Period> periods, std::int64_t nowMs) override;
    asio::awaitable<bool> RemovePlayer(std::string environment, std::string playerId,
                                       std::vector<std::string> leaderboards,
                                       std::vector<Period> periods) override;

    // Copies the database at `source` to `target` with SQLite's online backup, page batch by
    // page batch, while servers go on writing; the copy appears whole or not at all.
    static void Backup(const std::filesystem::path& source, const std::filesystem::path& target);

  private:
    struct Write {
        std::function<void(SqliteDatabase&)> work;
        Resume<bool> done;
    };
    class Lease;

    // Runs `work` on the writer inside the next commit; resumes once it is durable.
    asio::awaitable<bool> Commit(std::function<void(SqliteDatabase&)> work);
    // Runs `work` on the writer inside the next commit; answers what it answered once durable.
    template <class T, class Work>
    asio::awaitable<T> CommitFor(Work work);
    // Runs `read` on a reader inside one read transaction.
    template <class Read>
    auto ReadOnce(Read read) -> asio::awaitable<std::invoke_result_t<Read&, SqliteDatabase&>>;
    void WriterLoop();
    void CommitBatch(std::vector<Write>& batch);
    void CheckpointWhenLong();

    std::filesystem::path file_;
    Options options_;
    std::unique_ptr<SqliteDatabase> writer_;
    int walPagesSeen_ = 0;  // set by SQLite's WAL hook on the writer thread
    std::mutex writesMutex_;
    std::condition_variable writesChanged_;
    std::deque<Write> pending_;
    bool stopping_ = false;
    std::thread writerThread_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteDatabase>> idleReaders_;
    asio::thread_pool readerPool_;
};

}  // namespace lb
