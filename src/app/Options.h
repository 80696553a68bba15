#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/AdTypes.h"
#include "platform/services/FaultPlan.h"
#include "platform/services/LeaderboardUrl.h"

namespace app {

// The round to play back: a file of records, one a line, and the line (from 1); without a
// line, every round of the file.
struct ReplayChoice {
    std::string file;
    std::optional<long long> line;
    static std::optional<ReplayChoice> Parse(const std::string& text, std::string& why);
};

// The program's command line.
struct Options {
    bool headless = false;
    bool realtime = false;            // headless frames paced to the wall clock
    std::optional<long long> frames;  // stop after this many frames
    std::optional<std::uint64_t> seed;
    std::string dataDir;  // empty: the default data directory
    std::string logFile;
    std::string screenshot;  // after the last frame, write what it showed to this PNG file
    bool showcase = false;   // show every sprite over the scene (desktop build)
    bool debug = false;
    bool autoplay = false;
    std::optional<long long> autoplayMoves;  // with autoplay: stop placing after this many moves
    eng::ads::HouseAdSettings houseAds;  // with the failures of --ads-fault "init:B,load:A,show:C"
    std::optional<eng::services::FaultPlan> servicesFault;     // services calls made to fail
    std::optional<eng::services::LeaderboardUrl> leaderboard;  // none: the embedded one
    std::optional<ReplayChoice> replay;  // a recorded round to play back (or to check)
    bool help = false;
};

struct ParseResult {
    Options options;
    std::string error;  // empty when the command line was understood
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// A page address's query ("?seed=3&debug=1&ads-fault=load%3AA") as the same command-line
// arguments, so the browser reads its options through the same table: a switch is on unless
// its value is "0" or "false"; a valued option takes its value. Options a page cannot use
// (files, windows) and broken escapes set `error`.
std::vector<std::string> ArgsFromQuery(std::string_view query, std::string& error);

// $XDG_DATA_HOME/blockpuzzle, falling back to ~/.local/share/blockpuzzle.
std::string DefaultDataDir();

}  // namespace app
