// The files an operator installs beside the server: the systemd unit must be one systemd
// takes without a complaint, hardened, and its settings ones the server understands.
#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"

namespace {

// Checks the systemd unit from two sides. One test lets systemd's own tools judge a copy of it
// whose ExecStart names the built server, with Command running those tools and keeping their exit
// status and output. The other reads the unit's Environment= lines, moves its store and address to
// test values and starts a real server with the result.
struct CommandRun {
    int status;
    std::string output;
};

// A pipe from popen carries standard output only, so 2>&1 is appended to catch complaints too. The
// status stays -1 when the pipe can't be opened.
CommandRun Command(const std::string& command) {
    CommandRun run{-1, ""};
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.output.append(buf, n);
        run.status = WEXITSTATUS(pclose(p));
    }
    return run;
}

// The unit as installed, but starting the server just built.
std::string UnitHere(const lbtest::TempDir& dir) {
    std::string unit = lbtest::ReadFile(LEADERBOARD_DEPLOY_DIR "/blockpuzzle-leaderboard.service");
    const std::string installed = "ExecStart=/usr/sbin/blockpuzzle-leaderboard";
    size_t at = unit.find(installed);
    // An empty path tells the caller that the expected ExecStart was not found. Only the matched
    // text is replaced, so arguments after it stay.
    if (at == std::string::npos) return "";
    unit.replace(at, installed.size(), std::string("ExecStart=") + LEADERBOARD_PATH);
    // The temporary stream closes at the end of this statement, so the copy is complete before its
    // path is returned.
    std::ofstream(dir / "blockpuzzle-leaderboard.service") << unit;
    return dir / "blockpuzzle-leaderboard.service";
}

TEST(Deployment, SystemdTakesTheUnitWithoutAComplaint) {
    lbtest::TempDir dir;
    std::string unit = UnitHere(dir);
    ASSERT_FALSE(unit.empty()) << "the unit starts /usr/sbin/blockpuzzle-leaderboard";
    CommandRun verify = Command("systemd-analyze verify --man=no " + unit);
    EXPECT_EQ(verify.status, 0);
    EXPECT_EQ(verify.output, "") << "every line of the unit is understood";
    CommandRun security = Command("systemd-analyze security --offline=yes --no-pager " + unit);
    std::smatch exposure;
    std::regex level("Overall exposure level for [^:]+: ([0-9.]+)");
    ASSERT_TRUE(std::regex_search(security.output, exposure, level)) << security.output;
    EXPECT_LT(std::stod(exposure[1]), 2.0) << security.output;
    const std::string text = lbtest::ReadFile(unit);
    for (const char* line : {"DynamicUser=yes", "StateDirectory=blockpuzzle-leaderboard",
                             "NoNewPrivileges=yes", "ProtectSystem=strict", "KillSignal=SIGTERM"}) {
        // The line breaks on both sides demand the whole line: a commented-out or longer setting
        // does not count.
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
}

// Every Environment= of the unit is a setting the server reads: it starts with them, its
// store moved into the test's folder.
TEST(Deployment, TheUnitsSettingsAreTheServers) {
    lbtest::TempDir dir;
    std::string unit = lbtest::ReadFile(LEADERBOARD_DEPLOY_DIR "/blockpuzzle-leaderboard.service");
    std::vector<std::string> environment;
    // The value stops before its line break, leaving it to begin the next match; otherwise every
    // second adjacent setting would be skipped.
    std::regex setting("\nEnvironment=([A-Z_]+)=([^\n]*)");
    for (std::sregex_iterator it(unit.begin(), unit.end(), setting), end; it != end; ++it) {
        std::string name = (*it)[1], value = (*it)[2];
        EXPECT_EQ(name.rfind("BLOCKPUZZLE_LEADERBOARD_", 0), 0u) << name;
        if (name == "BLOCKPUZZLE_LEADERBOARD_STORE") value = "sqlite:" + dir / "scores.db";
        if (name == "BLOCKPUZZLE_LEADERBOARD_LISTEN") value = "127.0.0.1:0";
        environment.push_back(name + "=" + value);
    }
    // Without this, a pattern that matched nothing would leave the loop's checks unrun.
    ASSERT_GE(environment.size(), 3u);
    lbtest::ServerProcess server("", dir, "unit", {}, environment);
    ASSERT_GT(server.port(), 0) << server.child().Output();
    // Only the store variable names this file, so its presence shows that the server read the
    // variable.
    EXPECT_TRUE(lbtest::FileExists(dir / "scores.db"));
    server.child().Signal(SIGTERM);
    EXPECT_EQ(server.child().Wait(), 0);
}

}  // namespace
