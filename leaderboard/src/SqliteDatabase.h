#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // Takes the player's row off the board; false when there was none.
    bool DropScore(const std::string& environment, const std::string& board,
                   const std::string& playerId);
    void DropBoard(const std::string& environment, const std::string& board);

    // The boards players see: rows of `scores` under a period's key ("daily:2026-12-25"),
    // ranked alike, read with names (SqliteRounds.cpp).
    std::vector<Entry> TopNamed(const std::string& environment, const std::string& period,
                                int limit);
    AroundRead Around(const std::string& environment, const std::string& period,
                      const std::string& playerId, int n);
    std::optional<std::string> PlayerOfToken(const std::string& environment,
                                             const std::string& tokenHash);
    void SaveTicket(const std::string& environment, const Ticket& ticket, std::int64_t keepUntilMs);
    std::optional<Ticket> ReadTicket(const std::string& environment, const std::string& id);
    bool UseTicket(const std::string& environment, const std::string& id);
    std::vector<Standing> Book(const std::string& environment, const std::string& playerId,
                               std::int64_t score, const std::vector<Period>& periods);
    void SetName(const std::string& environment, const std::string& playerId,
                 const std::string& name);
    std::string SharedValue(const std::string& name, const std::string& proposal);
    void DropExpired(const std::string& environment, std::int64_t nowMs);
    // Shown again, the player's bests come back on the periods still kept.
    bool SetHidden(const std::string& environment, const std::string& playerId, bool hidden,
                   const std::vector<Period>& kept);
    bool RemovePlayer(const std::string& environment, const std::string& playerId);

    enum Statement : int;

  private:
    // The statement, reset, with these texts bound as its first parameters.
    sqlite3_stmt* Bind(Statement which, std::initializer_list<std::string_view> texts);
    static sqlite3_stmt* Rebound(sqlite3_stmt* s, std::initializer_list<std::string_view> texts);
    bool Step(sqlite3_stmt* s);
    std::optional<std::int64_t> Score(const std::string& environment, const std::string& board,
                                      const std::string& playerId);
    std::int64_t CountAbove(const std::string& environment, const std::string& board,
                            const std::string& playerId, std::int64_t score);
    void Bucket(Statement which, const std::string& environment, const std::string& board,
                int level, std::int64_t bucket);
    void MoveBuckets(const std::string& environment, const std::string& board,
                     std::optional<std::int64_t> from, std::int64_t to);

    // A statement of the rarer calls, prepared at its first use and kept, reset, with these
    // texts bound as its first parameters.
    sqlite3_stmt* Query(const char* sql, std::initializer_list<std::string_view> texts);
    std::vector<Entry> NamedRows(sqlite3_stmt* s, std::int64_t firstRank, int step);
    std::optional<std::int64_t> Single(sqlite3_stmt* s);
    void KeepHiddenBest(const std::string& environment, const std::string& playerId,
                        const std::string& period, std::int64_t score);

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    std::unordered_map<const char*, sqlite3_stmt*> queries_;
};

}  // namespace lb
