#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/DurableFile.h"

namespace eng::services {

// What the embedded leaderboard keeps: the anonymous player id of this installation and, per
// environment and leaderboard, each player's highest score.
struct LeaderboardData {
    using Board = std::map<std::string, double>;       // player id -> score
    using Environment = std::map<std::string, Board>;  // leaderboard id -> board
    std::string playerId;                              // empty until the first sign-in
    std::map<std::string, Environment> environments;   // environment name -> leaderboards
};

// The embedded leaderboard's file, leaderboard.json in the data directory:
//   {"version": 1, "playerId": "player-3f9c0a7d51e2b846",
//    "environments": {"production": {"scores": {"player-3f9c0a7d51e2b846": 1234}}}}
// Written atomically (temporary file, fsync, rename), so a killed process never leaves a
// damaged file; a damaged or unreadable one (or anything but a regular file of a few MB) is
// moved aside and the data starts empty.
// Blocking: used only off the main thread.
class LeaderboardFile {
  public:
    static constexpr const char* kFileName = "leaderboard.json";

    explicit LeaderboardFile(const std::filesystem::path& dir);
    // Kept elsewhere than in a file (the browser's local storage).
    explicit LeaderboardFile(std::unique_ptr<DurableStorage> storage);

    // Reads the file (none yet: empty data). `warning` receives the text to log when the file
    // had to be moved aside.
    LeaderboardData Load(std::string& warning);
    // Writes the data; false with `error` set when it could not be stored.
    bool Save(const LeaderboardData& data, std::string& error);

    static std::optional<LeaderboardData> Parse(const std::string& text);
    static std::string Serialize(const LeaderboardData& data);

  private:
    std::string MoveAside(const std::string& why);

    std::unique_ptr<DurableStorage> file_;
};

}  // namespace eng::services
