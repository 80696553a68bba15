/*
 * Runs the built game headless three times and judges it from outside, by its exit code, its
 * stored JSON and its log. The first two runs share a data directory, so the second must find the
 * player id the first one stored.
 */
#include <nlohmann/json.hpp>

#include "engine_test_util.h"
#include "sdl_test_util.h"

namespace {

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search goes on one character past each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The program's own services: the leaderboard in the data directory, --debug and --services-fault.
TEST(ServicesRun, TheDataDirectoryKeepsTheLeaderboardAndTheFlagsReachIt) {
    sdltest::ScratchDir dir;
    std::string data = dir / "data";
    // Dummy audio drivers let the program run on machines without a sound device.
    std::map<std::string, std::string> env{{"SDL_AUDIODRIVER", "dummy"},
                                           {"ALSOFT_DRIVERS", "null"}};
    ASSERT_EQ(
        sdltest::RunProgram(
            BLOCKPUZZLE_PATH,
            {"--headless", "--frames", "900", "--debug", "--autoplay", "--data-dir", data}, env),
        0);
    auto stored = nlohmann::json::parse(enginetest::ReadFile(data + "/leaderboard.json"));
    std::string id = stored["playerId"];
    ASSERT_FALSE(id.empty());
    // The --debug run keeps its scores under "dev" and must leave "production" untouched.
    ASSERT_TRUE(stored["environments"].contains("dev")) << stored.dump();
    EXPECT_FALSE(stored["environments"].contains("production"));
    EXPECT_GT(stored["environments"]["dev"]["scores"][id].get<double>(), 0)
        << "the played points were reported";

    std::string log = dir / "run.log";
    ASSERT_EQ(sdltest::RunProgram(BLOCKPUZZLE_PATH,
                                  {"--headless", "--frames", "400", "--services-fault", "fetch:4",
                                   "--data-dir", data, "--log", log},
                                  env),
              0);
    std::string lines = enginetest::ReadFile(log);
    // Four injected failures must give exactly four log lines.
    EXPECT_EQ(Count(lines, "Failed to retrieve player score: injected fault: fetch"), 4);
    EXPECT_EQ(Count(lines, "ScoreFetched"), 0);
    EXPECT_EQ(nlohmann::json::parse(enginetest::ReadFile(data + "/leaderboard.json"))["playerId"],
              id)
        << "the id is kept";

    // A count of zero is refused as a usage error: exit code 2, with the flag named in the error
    // output.
    EXPECT_EQ(sdltest::RunProgram(BLOCKPUZZLE_PATH, {"--headless", "--services-fault", "fetch:0"},
                                  env, dir / "err"),
              2);
    EXPECT_NE(enginetest::ReadFile(dir / "err").find("--services-fault"), std::string::npos);
}

}  // namespace
