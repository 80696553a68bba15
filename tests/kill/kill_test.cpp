// The kill test (`make kill-test`): the game, headless and paced to the wall clock, playing by
// itself, is killed with SIGKILL at a random moment, again and again, on one data directory.
// After each kill every stored file must parse, the stored score decrypt, the board text be
// empty or one of the board's size, and the round's record play back to the stored score,
// board and pieces; then a start of its own must restore exactly what was stored. Any failure stops
// the run with the data directory and the logs kept.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Analytics.h"
#include "platform/Prefs.h"
#include "platform/services/LeaderboardFile.h"
#include "rules/Record.h"
#include "state/AESEncryptor.h"
#include "state/BoardText.h"
#include "state/RoundState.h"
#include "state/SaveManager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kBoardSide = 8;
constexpr int kRestoreFrames = 300;  // the autoplayer has pressed Play and the board is back

struct Settings {
    std::string game;
    fs::path work;
    int kills = 20;
    int longestMs = 1500;                         // a kill comes at most this long after the start
    std::uint64_t seed = std::random_device{}();  // the kill moments; printed to replay them
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the game with its output in `output`; answers its process id, or -1.
pid_t Start(const Settings& s, const std::vector<std::string>& extra, const fs::path& output) {
    std::vector<std::string> args = {s.game, "--headless", "--autoplay", "--data-dir",
                                     (s.work / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, s.game.c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// What a kill left: every problem found, one per line (nothing when all is well).
struct Stored {
    std::string score = "0";
    std::string board;
    std::optional<std::string> round;
    std::optional<std::string> record;
};

std::string BoardTextOf(const rules::Grid& grid) {
    std::string text;
    for (int i = 0; i < grid.width(); ++i) {
        for (int j = 0; j < grid.height(); ++j) text += grid.Filled(i, j) ? '1' : '0';
    }
    return text;
}

// The stored round's record must give the stored round: played back through the rules, its
// score, board and pieces are the ones stored beside it.
std::string CheckRecord(const Stored& stored, int score) {
    if (stored.round.has_value() != stored.record.has_value())
        return "the round text and the round's record are not stored together\n";
    if (!stored.record) return "";
    std::string why;
    const auto record = rules::Record::Parse(*stored.record, rules::Catalogue::Standard(), why);
    if (!record) return "the round's record is refused: " + why + "\n";
    const rules::Replay replay = rules::PlayBack(*record, rules::Catalogue::Standard());
    if (!replay.ok())
        return "the round's record refuses move " + std::to_string(*replay.refused) + "\n";
    std::string problems;
    if (replay.round.score() != score)
        problems += "the record gives the score " + std::to_string(replay.round.score()) +
                    ", not the stored " + std::to_string(score) + "\n";
    const std::string board = BoardTextOf(replay.round.grid());
    if (board != stored.board && !(stored.board.empty() && board.find('1') == std::string::npos))
        problems += "the record gives another board than the stored one\n";
    if (RoundState::Of(replay.round).Text() != *stored.round)
        problems += "the record gives other pieces or colours than the stored round\n";
    return problems;
}

std::string CheckPrefs(const fs::path& file, Stored& stored) {
    if (!fs::exists(file)) return "";
    std::vector<std::string> dropped;
    const auto values = eng::Prefs::Parse(Slurp(file), &dropped);
    if (!values) return "prefs.json does not parse\n";
    std::string problems;
    for (const std::string& key : dropped) problems += "prefs.json: " + key + " dropped\n";
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = values->find(key);
        if (it == values->end()) return std::nullopt;
        if (auto* s = std::get_if<std::string>(&it->second)) return *s;
        problems += std::string("prefs.json: ") + key + " is not a text\n";
        return std::nullopt;
    };
    stored.score = text("Score").value_or("0");
    stored.board = text(SaveManager::kKey).value_or("");
    stored.round = text(RoundState::kKey);
    stored.record = text(SaveManager::kRecordKey);
    int score = 0;
    if (stored.score != "0") {
        try {
            score = AESEncryptor::DecryptInt(stored.score);
            if (score < 0) problems += "the score is negative\n";
        } catch (const std::exception& e) {
            problems += std::string("the score does not decrypt: ") + e.what() + "\n";
        }
    }
    std::string why;
    if (!stored.board.empty() &&
        !BoardText::FilledCells(stored.board, kBoardSide, kBoardSide, why)) {
        problems += "the board text is refused: " + why + "\n";
    }
    return problems + CheckRecord(stored, score);
}

std::string CheckFiles(const fs::path& data, Stored& stored) {
    std::string problems = CheckPrefs(data / "prefs.json", stored);
    const fs::path board = data / eng::services::LeaderboardFile::kFileName;
    if (fs::exists(board) && !eng::services::LeaderboardFile::Parse(Slurp(board)))
        problems += "the leaderboard file does not parse\n";
    const fs::path events = data / eng::FileAnalytics::kFileName;
    std::string torn;  // a line cut short by the kill is set aside at the next start
    if (fs::exists(events) && !eng::FileAnalytics::Parse(Slurp(events), torn))
        problems += "the analytics file holds a line that does not parse\n";
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".damaged") != std::string::npos) problems += name + " was set aside\n";
    }
    return problems;
}

// The first line of the log that begins with `prefix`, without it.
std::optional<std::string> Logged(const std::string& log, const std::string& prefix) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return std::nullopt;
}

// A start of its own, on fixed frames, must take back the score, the board and the pieces.
std::string CheckRestore(const Settings& s, const Stored& stored, std::uint64_t seed) {
    const fs::path log = s.work / "restore.log";
    const pid_t pid = Start(s,
                            {"--frames", std::to_string(kRestoreFrames), "--seed",
                             std::to_string(seed), "--log", log.string()},
                            s.work / "restore.out");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return "the restoring start did not run\n";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the restoring start failed (restore.out)\n";
    const std::string text = Slurp(log);
    std::string problems;
    // (A board without a round is what a finished round leaves: its pieces are dealt anew.)
    for (const char* refusal : {"ignored", "refused", "cannot be used", "damaged"}) {
        if (text.find(refusal) != std::string::npos)
            problems += std::string("the restoring start logged '") + refusal + "'\n";
    }
    const int score = stored.score == "0" ? 0 : AESEncryptor::DecryptInt(stored.score);
    if (Logged(text, "info ScoreAfterReset : ") != std::to_string(score))
        problems += "the score " + std::to_string(score) + " is not restored\n";
    if (stored.board.empty()) return problems;
    if (Logged(text, "info FromLoad: ") != stored.board)
        problems += "the board is not the one stored\n";
    if (stored.board.find('1') != std::string::npos && stored.round &&
        Logged(text, "info Round restored: ") != *stored.round) {
        problems += "the round is not the one stored\n";
    }
    return problems;
}

// One start, killed after `ms`; answers a problem when the game ended by itself.
std::string RunAndKill(const Settings& s, int ms, std::uint64_t seed) {
    const pid_t pid = Start(
        s,
        {"--realtime", "--seed", std::to_string(seed), "--log", (s.work / "killed.log").string()},
        s.work / "killed.out");
    if (pid < 0) return "the game did not start\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "";
    return "the game ended before the kill (killed.out)\n";
}

std::optional<Settings> ParseArgs(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--game") {
            s.game = value;
        } else if (name == "--work") {
            s.work = value;
        } else if (name == "--kills") {
            s.kills = std::atoi(value.c_str());
        } else if (name == "--longest-ms") {
            s.longestMs = std::atoi(value.c_str());
        } else if (name == "--seed") {
            s.seed = std::strtoull(value.c_str(), nullptr, 10);
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || s.game.empty() || s.work.empty() || s.kills < 1 || s.longestMs < 1)
        return std::nullopt;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Settings> settings = ParseArgs(argc, argv);
    if (!settings) {
        std::fprintf(stderr,
                     "usage: kill_test --game PROGRAM --work DIR [--kills N] [--longest-ms MS] "
                     "[--seed N]\n");
        return 2;
    }
    const Settings& s = *settings;
    fs::remove_all(s.work);
    fs::create_directories(s.work / "data");
    std::mt19937_64 random(s.seed);
    std::uniform_int_distribution<int> moment(1, s.longestMs);
    const auto began = std::chrono::steady_clock::now();
    for (int kill = 1; kill <= s.kills; ++kill) {
        const int ms = moment(random);
        std::string problems = RunAndKill(s, ms, random());
        Stored stored;
        if (problems.empty()) problems = CheckFiles(s.work / "data", stored);
        // What the kill left, kept for a look when the restoring start finds fault with it.
        fs::remove_all(s.work / "killed-data");
        fs::copy(s.work / "data", s.work / "killed-data");
        if (problems.empty()) problems = CheckRestore(s, stored, random());
        if (!problems.empty()) {
            std::fprintf(stderr, "kill test: after kill %d (at %d ms, --seed %llu), in %s:\n%s",
                         kill, ms, static_cast<unsigned long long>(s.seed), s.work.c_str(),
                         problems.c_str());
            return 1;
        }
        if (kill % 50 == 0) std::printf("kill test: %d kills so far\n", kill);
        std::fflush(stdout);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("kill test: %d kills, every stored file whole and restored (%.0f s, --seed %llu)\n",
                s.kills, seconds, static_cast<unsigned long long>(s.seed));
    return 0;
}
