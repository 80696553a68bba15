// The preferences store: typed values, the stored form, write timing, damaged files and a
// process killed while it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine_test_util.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadFile;
using enginetest::TempDir;
using Clock = eng::Prefs::Clock;

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

TEST(Prefs, KeepsEachTypeAndAnswersTheDefaultOtherwise) {
    TempDir dir;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir.path()));
    prefs.SetInt("bestScore", 120);
    prefs.SetFloat("maxGauge", 1500.5f);
    prefs.SetString("Score", "abc");
    EXPECT_EQ(prefs.GetInt("bestScore"), 120);
    EXPECT_FLOAT_EQ(prefs.GetFloat("maxGauge"), 1500.5f);
    EXPECT_EQ(prefs.GetString("Score"), "abc");
    EXPECT_EQ(prefs.GetInt("missing", 7), 7);
    EXPECT_EQ(prefs.GetString("missing", "none"), "none");
    EXPECT_TRUE(prefs.HasKey("Score"));
    prefs.DeleteKey("Score");
    EXPECT_FALSE(prefs.HasKey("Score"));
    EXPECT_EQ(prefs.GetString("Score", "gone"), "gone");
}

TEST(Prefs, SavesTheDocumentedFormAndReadsItBack) {
    TempDir dir;
    {
        eng::Prefs prefs;
        ASSERT_TRUE(prefs.Open(dir.path()));
        prefs.SetInt("bestScore", 120);
        prefs.SetString("Score", "x\"y");
        prefs.SetFloat("maxGauge", 1500.0f);
        prefs.Save();
        auto stored = nlohmann::json::parse(ReadFile(dir.path() / "prefs.json"));
        EXPECT_EQ(stored, nlohmann::json::parse(
                              R"({"bestScore": {"int": 120}, "Score": {"text": "x\"y"},
                                  "maxGauge": {"float": 1500.0}})"));
    }
    eng::Prefs again;
    ASSERT_TRUE(again.Open(dir.path()));
    EXPECT_EQ(again.GetInt("bestScore"), 120);
    EXPECT_EQ(again.GetString("Score"), "x\"y");
    EXPECT_FLOAT_EQ(again.GetFloat("maxGauge"), 1500.0f);
    // No temporary file is left beside the store.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(Prefs, ATickWritesOnlyOnceTheChangeHasSettled) {
    TempDir dir;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir.path()));
    auto start = Clock::now();
    prefs.SetInt("counter", 1);
    prefs.Tick(start);
    prefs.Tick(start + std::chrono::milliseconds(100));
    // Dropping the store would write it; look before that, through a second reader.
    auto readBack = [&] {
        eng::Prefs reader;
        reader.Open(dir.path());
        return reader.GetInt("counter", -1);
    };
    EXPECT_EQ(readBack(), -1);
    prefs.Tick(start + std::chrono::seconds(1));
    prefs.Save();  // waits for the background write already posted
    EXPECT_EQ(readBack(), 1);
}

TEST(Prefs, SettingTheValueAKeyAlreadyHoldsChangesNothingToWrite) {
    TempDir dir;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir.path()));
    prefs.SetInt("bestScore", 5);
    prefs.SetString("Score", "abc");
    prefs.Save();
    ASSERT_FALSE(prefs.unsaved());
    prefs.SetInt("bestScore", 5);
    prefs.SetString("Score", "abc");
    EXPECT_FALSE(prefs.unsaved());
    prefs.SetFloat("bestScore", 5.0f);  // another type is another value
    EXPECT_TRUE(prefs.unsaved());
}

TEST(Prefs, ADamagedFileIsMovedAsideWithAWarning) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"truncated", R"({"bestScore": {"int": 12)"},
        {"not an object", "[1, 2, 3]"},
        {"untyped member", R"({"bestScore": 12})"},
        {"unknown type", R"({"bestScore": {"bool": true}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.path() / "prefs.json", c.contents);
        eng::Logger log;
        log.SetEcho(false);
        eng::Logger::Install(&log);
        eng::Prefs prefs;
        ASSERT_TRUE(prefs.Open(dir.path()));
        eng::Logger::Install(nullptr);
        EXPECT_FALSE(prefs.HasKey("bestScore"));
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
        bool keptAside = false;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().rfind("prefs.json.damaged-", 0) == 0) {
                keptAside = ReadFile(entry.path()) == c.contents;
            }
        }
        EXPECT_TRUE(keptAside);
        ASSERT_FALSE(log.entries().empty());
        EXPECT_EQ(log.entries().back().level, eng::LogLevel::Warning);
    }
}

// Focus loss and quit reach the store through the engine.
TEST(Prefs, TheEngineWritesAtFocusLossAndAtQuit) {
    TempDir dir;
    auto stored = [&](const char* key) {
        eng::Prefs reader;
        reader.Open(dir.path());
        return reader.GetInt(key, -1);
    };
    eng::Engine engine;
    ASSERT_TRUE(engine.prefs().Open(dir.path()));
    engine.prefs().SetInt("blur", 1);
    engine.SendApplicationFocus(false);
    engine.prefs().SetInt("quit", 2);
    engine.Quit();  // saves, which also waits for the write the focus loss posted
    EXPECT_EQ(stored("blur"), 1);
    EXPECT_EQ(stored("quit"), 2);
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// A writer killed at random moments: the file always parses, and holds a value no older
// than a second before the kill.
TEST(Prefs, SurvivesAWriterKilledWhileWriting) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(PREFS_WRITER_PATH, PREFS_WRITER_PATH, dir.path().c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200 + 170 * round));
        kill(child, SIGKILL);
        long long killedAt = NowMs();
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        // Moments at which values were set, every tenth value.
        std::vector<std::pair<int, long long>> setAt;
        std::ifstream progress(dir.path() / "progress");
        int value = 0;
        long long ms = 0;
        while (progress >> value >> ms) setAt.emplace_back(value, ms);
        ASSERT_FALSE(setAt.empty());

        auto parsed = eng::Prefs::Parse(ReadFile(dir.path() / "prefs.json"));
        ASSERT_TRUE(parsed.has_value());
        int stored = std::get<int>(parsed->at("counter"));
        EXPECT_EQ(std::get<std::string>(parsed->at("text")), "value " + std::to_string(stored));
        EXPECT_FLOAT_EQ(std::get<float>(parsed->at("half")), stored * 0.5f);
        EXPECT_LE(stored, setAt.back().first + 10);
        // The stored value was set no earlier than the last record at or below it.
        long long storedNoEarlierThan = 0;
        for (const auto& [v, t] : setAt) {
            if (v <= stored) storedNoEarlierThan = t;
        }
        ASSERT_GT(storedNoEarlierThan, 0) << "nothing written in the first ten values";
        // A second, and a little for the scheduler of a loaded test machine.
        EXPECT_LE(killedAt - storedNoEarlierThan, 1250);
    }
}

}  // namespace
