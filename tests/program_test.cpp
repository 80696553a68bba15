// The program as a player or a script starts it: headless autoplay, screenshots, and a
// game stopped mid-round and picked up again by the next launch.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Prefs.h"
#include "platform/art/CanvasMapping.h"
#include "platform/sdl/SdlSystem.h"
#include "sdl_test_util.h"
#include "state/AESEncryptor.h"

namespace {

using sdltest::RunProgram;
using sdltest::ScratchDir;

const std::map<std::string, std::string> kQuiet{{"ALSOFT_DRIVERS", "null"},
                                                {"SDL_AUDIODRIVER", "dummy"}};

// Runs the program with its standard error kept out of the test's output.
int RunGame(const ScratchDir& dir, const std::vector<std::string>& args) {
    return RunProgram(BLOCKPUZZLE_PATH, args, kQuiet, dir / "stderr.txt");
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The text after the last line that starts with prefix, or "" when there is none.
std::string LastAfter(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    for (const auto& l : lines) {
        if (l.rfind(prefix, 0) == 0) found = l.substr(prefix.size());
    }
    return found;
}

// A screenshot as a test looks at it: it decodes, has the canvas's shape and shows more
// than one colour.
void ExpectAPicture(const std::string& path) {
    sdl::SdlSystem system(0);
    ASSERT_TRUE(system.ok()) << system.error();
    sdl::SurfacePtr image(IMG_Load(path.c_str()));
    ASSERT_TRUE(image) << path << ": " << IMG_GetError();
    EXPECT_NEAR(static_cast<double>(image->w) / image->h,
                art::CanvasMapping::kCanvasWidth / art::CanvasMapping::kCanvasHeight, 0.01);
    EXPECT_GT(sdltest::DistinctColours(image.get(), 7), 20u) << path;
}

TEST(Program, AutoplayPlaysRoundsToTheEndAndBackAndExitsCleanly) {
    ScratchDir dir;
    int status = RunGame(dir, {"--headless", "--autoplay", "--seed", "1", "--frames", "20000",
                               "--data-dir", dir / "data", "--log", dir / "log.txt"});
    EXPECT_EQ(status, 0);
    auto log = ReadLines(dir / "log.txt");
    EXPECT_GE(CountStarting(log, "info Ending Round"), 2);
    EXPECT_GT(CountStarting(log, "info Playing Round"),
              CountStarting(log, "info Ending Round") - 1);
    EXPECT_GE(CountStarting(log, "info Adhesion with "), 50);
    // Level events reach the analytics file in the data directory.
    auto events = ReadLines(dir / "data/analytics.jsonl");
    EXPECT_GE(CountStarting(events, "{\"name\":\"af_level_achieved\""), 2);
    // The round set-up's "Called" and network A's show with nothing loaded are logged at
    // error level by design; nothing else may be.
    EXPECT_EQ(CountStarting(log, "error "),
              CountStarting(log, "error Called") +
                  CountStarting(log, "error Interstitial ad is not ready yet."));
}

TEST(Program, AutoplayPlaysOfflineWhenEveryFetchFails) {
    ScratchDir dir;
    int status =
        RunGame(dir, {"--headless", "--autoplay", "--seed", "15", "--services-fault", "fetch",
                      "--frames", "3000", "--data-dir", dir / "data", "--log", dir / "log.txt"});
    EXPECT_EQ(status, 0);
    auto log = ReadLines(dir / "log.txt");
    // The connection panel lies over the start screen: the player must answer it first.
    EXPECT_GE(CountStarting(log, "error Failed to retrieve player score"), 4);
    EXPECT_GE(CountStarting(log, "info Playing Round"), 1);
    EXPECT_GE(CountStarting(log, "info Adhesion with "), 20);
}

// A data directory that cannot be used: said once at start-up, the game plays on in memory,
// and the final save that fails makes the exit status say so, with the reason.
TEST(Program, AnUnusableDataDirectoryIsSaidOnceAndTheLostSaveEndsNonZero) {
    ScratchDir dir;
    { std::ofstream notADirectory(dir / "data"); }
    int status = RunGame(dir, {"--headless", "--autoplay", "--seed", "3", "--frames", "2400",
                               "--data-dir", dir / "data", "--log", dir / "log.txt"});
    EXPECT_EQ(status, 1);
    auto err = ReadLines(dir / "stderr.txt");
    const std::string reason = std::strerror(ENOTDIR);
    int naming = 0;
    for (const auto& line : err) naming += line.find(reason) != std::string::npos;
    EXPECT_EQ(CountStarting(err, "warning Preferences cannot be saved to " + (dir / "data")), 1);
    EXPECT_EQ(CountStarting(err, "blockpuzzle: the game could not be saved: "), 1);
    EXPECT_EQ(naming, 2) << "the reason, once at start-up and once at the end";
    auto log = ReadLines(dir / "log.txt");
    EXPECT_GE(CountStarting(log, "info Playing Round"), 1);
    EXPECT_GE(CountStarting(log, "info Adhesion with "), 10);
}

TEST(Program, ALogFileThatTakesNoLinesIsSaidOnceAndTheGamePlaysOn) {
    ScratchDir dir;
    int status = RunGame(
        dir, {"--headless", "--frames", "60", "--data-dir", dir / "data", "--log", "/dev/full"});
    EXPECT_EQ(status, 0);
    auto err = ReadLines(dir / "stderr.txt");
    EXPECT_EQ(CountStarting(err, "warning Cannot write the log file /dev/full: " +
                                     std::string(std::strerror(ENOSPC))),
              1);
}

TEST(Program, WithoutADisplayTheWindowedGameSaysSoAndStops) {
    ScratchDir dir;
    auto env = kQuiet;
    for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) env[unset] = "";
    int status = RunProgram(BLOCKPUZZLE_PATH, {"--frames", "5", "--data-dir", dir / "data"}, env,
                            dir / "stderr.txt");
    EXPECT_EQ(status, 1);
    auto err = ReadLines(dir / "stderr.txt");
    EXPECT_GE(CountStarting(err, "blockpuzzle: cannot open a window: no display was found"), 1);
    EXPECT_GE(CountStarting(err, "Without a display, run with --headless"), 1);
}

// Paced to the wall clock, 90 frames at the engine's 60 a second cannot end in much less than
// a second and a half, however fast the machine; fixed frames do not wait. (A floor only: a
// loaded machine makes either run slower, never faster.)
TEST(Program, RealtimeHeadlessFramesArePacedToTheWallClock) {
    ScratchDir dir;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(RunGame(dir, {"--headless", "--realtime", "--autoplay", "--frames", "90",
                            "--data-dir", dir / "data"}),
              0);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(1400));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a run left in its store; nothing when the file is missing or unreadable.
std::map<std::string, eng::Prefs::Value> StoredPrefs(const std::string& dataDir) {
    auto stored = eng::Prefs::Parse(ReadText(dataDir + "/prefs.json"));
    return stored ? *stored : std::map<std::string, eng::Prefs::Value>{};
}

// Three runs of one seed at once while the machine is kept busy: background work (the
// leaderboard's worker, the store's writer) finishes at other moments in each run, yet the
// games are the same, byte for byte in the log.
TEST(Program, TheSameSeedPlaysTheSameGameWhateverTheThreadsTiming) {
    ScratchDir dir;
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int i = 0; i < 2; ++i) {
        load.emplace_back([&busy] {
            volatile std::uint64_t spin = 0;
            while (busy) spin = spin + 1;
        });
    }
    const std::vector<std::string> runs{"a", "b", "c"};
    std::vector<int> status(runs.size(), -1);
    std::vector<std::thread> games;
    for (size_t i = 0; i < runs.size(); ++i) {
        games.emplace_back([&, i] {
            status[i] = RunGame(
                dir, {"--headless", "--autoplay", "--seed", "7", "--frames", "4000", "--data-dir",
                      dir / ("data-" + runs[i]), "--log", dir / ("log-" + runs[i])});
        });
    }
    for (auto& g : games) g.join();
    busy = false;
    for (auto& l : load) l.join();
    EXPECT_EQ(status, std::vector<int>(runs.size(), 0));
    const std::vector<std::string> first = ReadLines(dir / "log-a");
    EXPECT_GT(CountStarting(first, "info Adhesion with "), 10) << "the runs played";
    EXPECT_GT(CountStarting(first, "info ScoreFetched "), 0) << "and heard the leaderboard";
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(ReadText(dir / ("log-" + runs[i])), ReadText(dir / "log-a")) << runs[i];
    }
}

// Without --seed every launch is another game, and its log names the seed that replays it.
TEST(Program, EachLaunchTakesAFreshSeedAndLogsIt) {
    ScratchDir dir;
    std::vector<std::string> seeds;
    for (const char* run : {"a", "b"}) {
        ASSERT_EQ(RunGame(dir, {"--headless", "--frames", "5", "--data-dir", dir / "data", "--log",
                                dir / (std::string("log-") + run)}),
                  0);
        seeds.push_back(LastAfter(ReadLines(dir / (std::string("log-") + run)), "info Seed "));
    }
    ASSERT_FALSE(seeds[0].empty());
    EXPECT_NE(seeds[0], seeds[1]) << "the same pieces every launch";
    ASSERT_EQ(RunGame(dir, {"--headless", "--frames", "5", "--seed", seeds[0], "--data-dir",
                            dir / "data", "--log", dir / "log-c"}),
              0);
    EXPECT_EQ(LastAfter(ReadLines(dir / "log-c"), "info Seed "), seeds[0]);
}

TEST(Program, AScreenshotOfTheStartScreenAndOfARoundInPlay) {
    ScratchDir dir;
    const std::string start = dir / "start.png";
    const std::string play = dir / "play.png";
    ASSERT_EQ(RunGame(dir, {"--headless", "--frames", "30", "--screenshot", start, "--data-dir",
                            dir / "data1"}),
              0);
    ASSERT_EQ(RunGame(dir, {"--headless", "--autoplay", "--seed", "3", "--frames", "900",
                            "--screenshot", play, "--data-dir", dir / "data2"}),
              0);
    ExpectAPicture(start);
    ExpectAPicture(play);
    // The two screens are different pictures.
    sdl::SdlSystem system(0);
    sdl::SurfacePtr a(IMG_Load(start.c_str()));
    sdl::SurfacePtr b(IMG_Load(play.c_str()));
    ASSERT_TRUE(a && b);
    EXPECT_GT(sdltest::MeanDistance(a.get(), b.get(), {0, 0, a->w, a->h}), 5.0);
}

TEST(Program, ASecondLaunchPicksUpTheRoundOfAGameStoppedMidRound) {
    ScratchDir dir;
    ASSERT_EQ(RunGame(dir, {"--headless", "--autoplay", "--seed", "5", "--frames", "700",
                            "--data-dir", dir / "data", "--log", dir / "first.txt"}),
              0);
    auto first = ReadLines(dir / "first.txt");
    ASSERT_GE(CountStarting(first, "info Playing Round"), 1);
    ASSERT_EQ(CountStarting(first, "info Ending Round"), 0) << "stopped mid-round";

    // What the first run left in its store.
    auto stored = StoredPrefs(dir / "data");
    ASSERT_TRUE(stored.count("BoardState") && stored.count("Score"));
    const std::string board = std::get<std::string>(stored.at("BoardState"));
    // The units' colours, the tray and the parked piece, beside the board.
    ASSERT_TRUE(stored.count("RoundState"));
    const std::string round = std::get<std::string>(stored.at("RoundState"));
    const int score = AESEncryptor::DecryptInt(std::get<std::string>(stored.at("Score")));
    ASSERT_GT(score, 0);
    ASSERT_NE(board.find('1'), std::string::npos);

    ASSERT_EQ(RunGame(dir, {"--headless", "--autoplay", "--seed", "5", "--frames", "200",
                            "--data-dir", dir / "data", "--log", dir / "second.txt"}),
              0);
    auto second = ReadLines(dir / "second.txt");
    EXPECT_EQ(LastAfter(second, "info FromLoad: "), board);
    EXPECT_EQ(LastAfter(second, "info ScoreAfterReset : "), std::to_string(score));
    // Read back from the scene once the restore is done: every unit, piece and slot as stored.
    EXPECT_EQ(LastAfter(second, "info Round restored: "), round);
}

// A fresh game left before its first move: the next launch, on another seed, shows the same
// tray (each slot's shape, turn and colour) instead of dealing anew.
TEST(Program, AGameLeftBeforeItsFirstMoveKeepsItsFirstTray) {
    ScratchDir dir;
    auto play = [&](const char* seed, const std::string& data, const std::string& log) {
        return RunGame(dir, {"--headless", "--autoplay-moves", "0", "--seed", seed, "--frames",
                             "300", "--data-dir", data, "--log", log});
    };
    ASSERT_EQ(play("5", dir / "data", dir / "first.txt"), 0);
    auto first = ReadLines(dir / "first.txt");
    ASSERT_EQ(CountStarting(first, "info Playing Round"), 1);
    ASSERT_EQ(CountStarting(first, "info Adhesion with "), 0) << "no move was made";
    const std::string dealt = LastAfter(first, "info RoundFromDeal: ");
    ASSERT_FALSE(dealt.empty()) << "the deal is stored";
    auto stored = StoredPrefs(dir / "data");
    ASSERT_TRUE(stored.count("RoundState"));
    EXPECT_EQ(std::get<std::string>(stored.at("RoundState")), dealt);
    EXPECT_FALSE(stored.count("BoardState")) << "the board is stored after placements only";

    // The other seed deals another tray, so a tray dealt anew would show.
    ASSERT_EQ(play("6", dir / "other", dir / "other.txt"), 0);
    ASSERT_NE(LastAfter(ReadLines(dir / "other.txt"), "info RoundFromDeal: "), dealt);

    ASSERT_EQ(play("6", dir / "data", dir / "second.txt"), 0);
    auto second = ReadLines(dir / "second.txt");
    EXPECT_EQ(LastAfter(second, "info Round restored: "), dealt) << "read back from the scene";
    EXPECT_EQ(CountStarting(second, "info RoundFromDeal: "), 0) << "nothing dealt anew";
    EXPECT_EQ(std::get<std::string>(StoredPrefs(dir / "data").at("RoundState")), dealt);
}

}  // namespace
