#pragma once
#include <string>
#include <vector>

namespace lb {

// The server's command line.
struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port (the one taken is printed)
    std::string store = "sqlite:leaderboard.db";
    std::vector<std::string> environments{"dev", "production"};
    std::vector<std::string> leaderboards{"scores"};
    int threads = 32;  // workers; each keep-alive connection holds one while it is open
    // Per client address; 0 turns a limit off.
    double signupsPerMinute = 20;
    // Per player; a client address may write twenty players' worth.
    double writesPerSecond = 10;
    std::string corsOrigin = "*";
    bool accessLog = false;
    bool help = false;
};

// Reads the arguments after the program's name; answers why they are refused, or an empty
// text.
std::string ParseSettings(const std::vector<std::string>& args, Settings& settings);
std::string Usage();

// A name the server accepts for an environment or a leaderboard: 1 to 32 of a-z, 0-9, '-', '_'.
bool ValidName(const std::string& name);
// A player id: 1 to 64 of A-Z, a-z, 0-9, '-', '_'.
bool ValidPlayerId(const std::string& id);

}  // namespace lb
