#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lb {

// One open SQLite connection to the leaderboard file, with its statements prepared once.
// Ranks come from a count of players per score bucket at fourteen levels of sixteen (a
// 16-ary tree over the 56 bits of a score), so that reading any player's rank costs the same
// few index lookups whether they rank first or millionth; only players tied on the same
// score are counted one by one.
class SqliteDatabase {
  public:
    explicit SqliteDatabase(const std::filesystem::path& file);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Creates or upgrades the tables (the writer does this once, before the readers open).
    void Migrate();
    void Prepare();
    void Exec(const char* sql);
    sqlite3* db() { return db_; }

    bool InsertPlayer(const std::string& environment, const std::string& playerId,
                      const std::string& tokenHash);
    std::optional<std::string> TokenHash(const std::string& environment,
                                         const std::string& playerId);
    // Keeps the higher score; answers the one kept.
    std::int64_t RaiseScore(const std::string& environment, const std::string& board,
                            const std::string& playerId, std::int64_t score);
    std::optional<Entry> EntryOf(const std::string& environment, const std::string& board,
                                 const std::string& playerId);
    std::vector<Entry> Top(const std::string& environment, const std::string& board, int limit);
    std::int64_t BoardSize(const std::string& environment, const std::string& board);

    enum Statement : int;

  private:
    // The statement, reset, with these texts bound as its first parameters.
    sqlite3_stmt* Bind(Statement which, std::initializer_list<std::string_view> texts);
    bool Step(sqlite3_stmt* s);
    std::optional<std::int64_t> Score(const std::string& environment, const std::string& board,
                                      const std::string& playerId);
    std::int64_t CountAbove(const std::string& environment, const std::string& board,
                            const std::string& playerId, std::int64_t score);
    void Bucket(Statement which, const std::string& environment, const std::string& board,
                int level, std::int64_t bucket);
    void MoveBuckets(const std::string& environment, const std::string& board,
                     std::optional<std::int64_t> from, std::int64_t to);

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

}  // namespace lb
