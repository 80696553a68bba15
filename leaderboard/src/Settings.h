#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Network.h"

namespace lb {

// The server's configuration: the command line, and for every option not given there, the
// environment variable of the same name (`--drain-seconds` is
// BLOCKPUZZLE_LEADERBOARD_DRAIN_SECONDS; a repeatable option takes a comma-separated list).
struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port (the one taken is printed)
    std::string store = "sqlite:leaderboard.db";
    std::vector<std::string> environments{"dev", "production"};
    std::vector<std::string> leaderboards{"scores"};
    int threads = 0;           // event loops; 0: one a core, at most 8
    int storeConnections = 4;  // SQLite readers, or connections to Redis
    int storeTimeoutMs = 1000;
    // Per client address; 0 turns a limit off.
    double signupsPerMinute = 20;
    double authFailuresPerMinute = 60;
    // Per player; a client address may write twenty players' worth.
    double writesPerSecond = 10;
    std::vector<Cidr> trustedProxies;
    std::vector<Cidr> metricsFrom;  // empty: loopback only
    int maxConnections = 20000;
    int maxConnectionsPerAddress = 128;  // 0: no cap
    int idleSeconds = 30;
    int requestSeconds = 5;
    int drainSeconds = 10;
    std::string corsOrigin = "*";
    bool accessLog = false;
    bool help = false;
    // Rounds: tickets, their verification, the boards players see.
    int ticketDays = 7;            // a normal ticket's life, for rounds played offline
    double ticketsPerHour = 60;    // per player; 0: no limit
    int archiveDays = 30;          // finished days and weeks kept for reading
    int maxStartRotations = 1000;  // the most a normal round may start with
    int dailyRotations = 4;        // what every player's daily round starts with
    // The key the days' seeds are derived from; empty: one made at the first start and kept
    // by the store. Never printed or logged.
    std::string dailySecret;
    std::optional<std::int64_t> nowMs;  // --now: the clock starts here (tests)
    // `backup FILE`: copies the SQLite store to FILE and exits.
    std::optional<std::string> backupTo;
    // `admin hide|unhide|remove PLAYER`: changes one player in every environment and exits.
    struct Admin {
        std::string action;
        std::string player;
    };
    std::optional<Admin> admin;

    int EventLoops() const;
};

using Environment = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own environment.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// Reads the arguments after the program's name, and the environment for what they leave out;
// answers why they are refused, or an empty text.
std::string ParseSettings(const std::vector<std::string>& args, Settings& settings,
                          const Environment& environment = {});
std::string Usage();
// The variable that stands for an option: "--drain-seconds" ->
// BLOCKPUZZLE_LEADERBOARD_DRAIN_SECONDS.
std::string EnvironmentName(const std::string& option);

// A name the server accepts for an environment or a leaderboard: 1 to 32 of a-z, 0-9, '-', '_'.
bool ValidName(const std::string& name);
// A player id: 1 to 64 of A-Z, a-z, 0-9, '-', '_'.
bool ValidPlayerId(const std::string& id);

}  // namespace lb
