// The preferences store: typed values, the stored form, write timing, damaged files and a
// process killed while it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine_test_util.h"
#include "platform/DurableStorage.h"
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

// Waits until the writer has finished what it was handed.
void WaitForWriter(eng::Prefs& prefs) {
    while (prefs.progress().written < prefs.progress().posted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A storage in memory whose writes (and the check at opening) fail with a given reason while
// one is set.
class FlakyStorage : public eng::DurableStorage {
  public:
    void FailWith(std::string why) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(why);
    }
    std::string stored() {
        std::lock_guard lock(mutex_);
        return stored_;
    }
    int writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    void SetWriteTime(std::chrono::milliseconds time) { writeTime_ = time; }  // before use

    std::string name() const override { return "flaky"; }
    bool Check(const std::string&, std::string& why) override {
        std::lock_guard lock(mutex_);
        why = failure_;
        return failure_.empty();
    }
    ReadResult Read() override { return {}; }
    bool Write(const std::string& contents, std::string& why) override {
        std::this_thread::sleep_for(writeTime_);  // a slow disk
        std::lock_guard lock(mutex_);
        ++writes_;
        if (!failure_.empty()) {
            why = failure_;
            return false;
        }
        stored_ = contents;
        return true;
    }
    std::optional<std::string> MoveAside(std::string& why) override {
        why = "not supported";
        return std::nullopt;
    }

  private:
    std::mutex mutex_;
    std::string failure_;
    std::string stored_;
    int writes_ = 0;
    std::chrono::milliseconds writeTime_{0};
};

// The log of one test, kept apart from the engine's.
struct QuietLog {
    QuietLog() {
        log.SetEcho(false);
        eng::Logger::Install(&log);
    }
    ~QuietLog() { eng::Logger::Install(nullptr); }
    int Warnings(const std::string& part) const {
        int n = 0;
        for (const auto& e : log.entries()) {
            n += e.level == eng::LogLevel::Warning && e.text.find(part) != std::string::npos;
        }
        return n;
    }
    eng::Logger log;
};

// Under a stream of changes a frame apart, each change is handed to the writer no later than
// the write delay (and a frame) after it was made, by the caller's clock.
TEST(Prefs, AChangeIsHandedOverWithinTheWriteDelayWhileChangesKeepComing) {
    auto owned = std::make_unique<FlakyStorage>();
    FlakyStorage& storage = *owned;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(std::move(owned)));
    const auto start = Clock::now();
    const auto frame = std::chrono::milliseconds(16);
    int oldestUnwritten = 0;  // the frame of the oldest change not yet in a written snapshot
    for (int f = 0; f < 200; ++f) {
        const auto now = start + f * frame;
        prefs.SetInt("frame", f);
        prefs.Tick(now);
        WaitForWriter(prefs);
        auto written = eng::Prefs::Parse(storage.stored());
        if (written && written->count("frame")) {
            oldestUnwritten = std::get<int>(written->at("frame")) + 1;
        }
        EXPECT_LE(now - (start + oldestUnwritten * frame), eng::Prefs::kWriteDelay + frame)
            << "frame " << f;
    }
    EXPECT_GE(storage.writes(), 5);
}

// A write that fails keeps the store unsaved, is tried again after a growing delay, and each
// kind of failure is logged once until a write succeeds.
TEST(Prefs, AFailedWriteIsKeptAndTriedAgainLaterWithOneLogLinePerKind) {
    QuietLog quiet;
    auto owned = std::make_unique<FlakyStorage>();
    FlakyStorage& storage = *owned;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(std::move(owned)));
    storage.FailWith("No space left on device");
    const auto t0 = Clock::now();
    auto tickAt = [&](int ms) {
        prefs.Tick(t0 + std::chrono::milliseconds(ms));
        WaitForWriter(prefs);
    };
    prefs.SetInt("bestScore", 7);
    tickAt(0);
    tickAt(500);  // settled: handed over, and it fails
    tickAt(510);  // the failure is seen; the next try is a second away
    EXPECT_TRUE(prefs.unsaved());
    EXPECT_EQ(prefs.lastError(), "No space left on device");
    EXPECT_EQ(quiet.Warnings("No space left on device"), 1);
    const int afterFirst = storage.writes();
    for (int ms = 520; ms < 1510; ms += 100) tickAt(ms);
    EXPECT_EQ(storage.writes(), afterFirst) << "tried again before the delay";
    tickAt(1510);  // fails again: no new line; the delay doubles
    tickAt(2020);
    EXPECT_EQ(storage.writes(), afterFirst + 1);
    for (int ms = 2030; ms < 4020; ms += 100) tickAt(ms);
    EXPECT_EQ(storage.writes(), afterFirst + 1) << "the delay did not grow";
    storage.FailWith("Permission denied");
    tickAt(4020);
    tickAt(4030);
    EXPECT_EQ(storage.writes(), afterFirst + 2);
    EXPECT_EQ(quiet.Warnings("No space left on device"), 1);
    EXPECT_EQ(quiet.Warnings("Permission denied"), 1);
    storage.FailWith("");
    tickAt(8030);
    tickAt(8040);
    EXPECT_FALSE(prefs.unsaved());
    EXPECT_EQ(prefs.lastError(), "");
    EXPECT_EQ(std::get<int>(eng::Prefs::Parse(storage.stored())->at("bestScore")), 7);
    EXPECT_TRUE(quiet.log.Contains("Preferences written to flaky"));
    // After a success the same kind of failure is news again.
    storage.FailWith("No space left on device");
    prefs.SetInt("bestScore", 8);
    tickAt(9000);
    tickAt(9500);
    tickAt(9510);
    EXPECT_EQ(quiet.Warnings("No space left on device"), 2);
}

TEST(Prefs, SaveSaysWhetherTheValuesReachedTheStorage) {
    QuietLog quiet;
    auto owned = std::make_unique<FlakyStorage>();
    FlakyStorage& storage = *owned;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(std::move(owned)));
    prefs.SetInt("keys", 3);
    storage.FailWith("Read-only file system");
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(prefs.unsaved());
    EXPECT_EQ(prefs.lastError(), "Read-only file system");
    storage.FailWith("");
    EXPECT_TRUE(prefs.Save());
    EXPECT_FALSE(prefs.unsaved());
}

// A store that cannot be written is said once at opening; the game plays on from memory and
// the same failure later is not said again.
TEST(Prefs, AStorageThatCannotBeWrittenIsSaidOnceAtOpening) {
    QuietLog quiet;
    auto owned = std::make_unique<FlakyStorage>();
    owned->FailWith("Read-only file system");
    eng::Prefs prefs;
    EXPECT_FALSE(prefs.Open(std::move(owned)));
    EXPECT_EQ(quiet.Warnings("Read-only file system"), 1);
    prefs.SetInt("rotationsLeft", 5);
    EXPECT_EQ(prefs.GetInt("rotationsLeft"), 5);
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(quiet.Warnings("Read-only file system"), 1);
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

// What lets a caller skip setting a value it set before: the count of edits rises with every
// change of a value, a load included, and with nothing else.
TEST(Prefs, ItsCountOfEditsRisesWithEveryChangeOfAValueAndOnlyThen) {
    TempDir dir;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir.path()));
    struct Step {
        const char* what;
        std::function<void()> make;
        bool edits;
    };
    const Step steps[] = {
        {"a new key", [&] { prefs.SetInt("bestScore", 5); }, true},
        {"the same value", [&] { prefs.SetInt("bestScore", 5); }, false},
        {"another value", [&] { prefs.SetInt("bestScore", 6); }, true},
        {"another type", [&] { prefs.SetFloat("bestScore", 6.0f); }, true},
        {"a read", [&] { (void)prefs.GetFloat("bestScore"); }, false},
        {"a save", [&] { prefs.Save(); }, false},
        {"a key deleted", [&] { prefs.DeleteKey("bestScore"); }, true},
        {"a key that is not there", [&] { prefs.DeleteKey("bestScore"); }, false},
        {"a text", [&] { prefs.SetString("Score", "abc"); }, true},
        {"all deleted", [&] { prefs.DeleteAll(); }, true},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = prefs.edits();
        step.make();
        EXPECT_EQ(prefs.edits() > before, step.edits) << step.what;
        EXPECT_GE(prefs.edits(), before) << step.what;
    }
    prefs.SetInt("bestScore", 7);
    ASSERT_TRUE(prefs.Save());
    eng::Prefs reopened;
    ASSERT_TRUE(reopened.Open(dir.path()));
    EXPECT_GT(reopened.edits(), 0u) << "a load changes the values";
}

// A number that does not fit its member's type is left out, said, and read as the default:
// it does not wrap (2147483648 read as -2147483648 and stored back).
TEST(Prefs, ANumberPastItsTypeReadsAsTheDefault) {
    TempDir dir;
    WriteFile(dir.path() / "prefs.json",
              R"({"bestScore": {"int": 2147483648}, "keys": {"int": -2147483649},
                  "maxGauge": {"float": 1e39}, "rotationsLeft": {"int": 7}})");
    QuietLog quiet;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir.path()));
    EXPECT_EQ(prefs.GetInt("bestScore", 0), 0);
    EXPECT_EQ(prefs.GetInt("keys", 0), 0);
    EXPECT_FLOAT_EQ(prefs.GetFloat("maxGauge", 1500), 1500);
    EXPECT_EQ(prefs.GetInt("rotationsLeft", 4), 7);
    for (const char* key : {"bestScore", "keys", "maxGauge"}) {
        EXPECT_EQ(quiet.Warnings(std::string("\"") + key + "\" does not fit its type"), 1) << key;
    }
    prefs.SetInt("rotationsLeft", 8);
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(ReadFile(dir.path() / "prefs.json").find("2147483648"), std::string::npos);
}

TEST(Prefs, ARangedReadAnswersTheDefaultOutsideTheRange) {
    QuietLog quiet;
    eng::Prefs prefs;
    prefs.SetInt("keys", -3);
    prefs.SetInt("check", 1);
    prefs.SetFloat("maxGauge", std::numeric_limits<float>::infinity());
    prefs.SetFloat("fillGauge", 12.5f);
    EXPECT_EQ(prefs.GetInt("keys", 0, 0, INT_MAX), 0);
    EXPECT_EQ(prefs.GetInt("check", 0, 0, 1), 1);
    EXPECT_EQ(prefs.GetInt("missing", 9, 0, 1), 9);
    EXPECT_FLOAT_EQ(prefs.GetFloat("maxGauge", 1500, 1, 1e9f), 1500);
    EXPECT_FLOAT_EQ(prefs.GetFloat("fillGauge", 0, 0, 1e9f), 12.5f);
    EXPECT_EQ(quiet.Warnings("outside its range"), 2);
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

// What a killed writer noted: the value in each snapshot handed over, by generation, and the
// last generation the writer had finished.
struct WriterProgress {
    std::map<unsigned long long, int> postedValue;
    unsigned long long written = 0;
};

WriterProgress ReadProgress(const fs::path& file) {
    WriterProgress p;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string what;
        unsigned long long generation = 0;
        int value = 0;
        fields >> what >> generation;
        if (what == "posted" && fields >> value) {
            p.postedValue[generation] = value;
        } else if (what == "written" && fields) {
            p.written = generation;
        }  // a line cut by the kill is left out
    }
    return p;
}

// A writer killed at random moments: the file always parses, holds one consistent snapshot,
// and never loses a write the writer had finished. (How soon a change is handed over is
// checked above, on the caller's clock.)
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
        // Killed at a moment that varies by round, once a first write has finished however
        // slow the machine is, so that there is always a write the kill must not lose.
        for (int waited = 0; waited < 6000 && ReadProgress(dir.path() / "progress").written == 0;
             ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + 170 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const WriterProgress progress = ReadProgress(dir.path() / "progress");
        ASSERT_GT(progress.written, 0u) << "no write finished in a minute";
        auto parsed = eng::Prefs::Parse(ReadFile(dir.path() / "prefs.json"));
        ASSERT_TRUE(parsed.has_value());
        int stored = std::get<int>(parsed->at("counter"));
        EXPECT_EQ(std::get<std::string>(parsed->at("text")), "value " + std::to_string(stored));
        EXPECT_FLOAT_EQ(std::get<float>(parsed->at("half")), stored * 0.5f);
        ASSERT_TRUE(progress.postedValue.count(progress.written));
        EXPECT_GE(stored, progress.postedValue.at(progress.written));
    }
}

// The frame on which the engine's store says that its first write failed.
std::uint64_t FrameOfTheFailure(std::chrono::milliseconds writeTakes) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    auto owned = std::make_unique<FlakyStorage>();
    FlakyStorage& storage = *owned;
    storage.SetWriteTime(writeTakes);
    EXPECT_TRUE(engine.prefs().Open(std::move(owned)));
    storage.FailWith("No space left on device");
    engine.prefs().SetInt("bestScore", 12);
    for (int f = 0; f < 120; ++f) {
        engine.Step(1.0f / 60.0f);
        for (const auto& e : engine.log().entries()) {
            if (e.text.find("Cannot write preferences: No space left") != std::string::npos) {
                return engine.time().frameCount;
            }
        }
    }
    return 0;
}

// The writer's outcome lands on a frame the program decides (the one after the hand-over), not
// when the disk happens to finish: a fast and a slow disk fail on the same frame.
TEST(Prefs, TheWritersOutcomeLandsOnTheSameFrameWhateverTheDisksSpeed) {
    const std::uint64_t fast = FrameOfTheFailure(std::chrono::milliseconds(0));
    ASSERT_GT(fast, 0u);
    EXPECT_EQ(FrameOfTheFailure(std::chrono::milliseconds(60)), fast);
    EXPECT_EQ(FrameOfTheFailure(std::chrono::milliseconds(0)), fast);
}

}  // namespace
