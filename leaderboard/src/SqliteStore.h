#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lb {

// Players and scores in one SQLite file: WAL journal, a full sync at every commit (an
// answered write survives a killed server), and an index in rank order so that a rank is a
// count over one index range. One connection writes; readers each take their own.
class SqliteStore : public Store {
  public:
    SqliteStore(const std::filesystem::path& file, int readers);
    ~SqliteStore() override;

    std::string Kind() const override { return "sqlite"; }
    bool CreatePlayer(const std::string& environment, const std::string& playerId,
                      const std::string& tokenHash) override;
    std::optional<std::string> TokenHash(const std::string& environment,
                                         const std::string& playerId) override;
    std::int64_t SubmitScore(const std::string& environment, const std::string& board,
                             const std::string& playerId, std::int64_t score) override;
    std::optional<Entry> PlayerEntry(const std::string& environment, const std::string& board,
                                     const std::string& playerId) override;
    std::vector<Entry> Top(const std::string& environment, const std::string& board,
                           int limit) override;
    std::int64_t Count(const std::string& environment, const std::string& board) override;
    bool Healthy() override;

    class Connection;

  private:
    // A reader for the length of one call.
    class Lease;
    struct Write {
        std::function<void(Connection&)> work;
        bool done = false;
        std::exception_ptr error;
    };

    // Runs `work` on the writer inside the next commit and returns once it is durable.
    void Commit(std::function<void(Connection&)> work);
    void WriterLoop();
    void CommitBatch(std::vector<Write*>& batch);

    std::filesystem::path file_;
    std::unique_ptr<Connection> writer_;
    std::mutex writesMutex_;
    std::condition_variable writesChanged_;
    std::deque<Write*> pending_;
    bool stopping_ = false;
    std::thread writerThread_;
    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
};

}  // namespace lb
