// The preferences store with planted files: what it keeps of a file it cannot read whole,
// and what its snapshots hold when a frame's changes are saved half-way.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadFile;
using enginetest::TempDir;
using Values = std::map<std::string, eng::Prefs::Value>;

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    out << text;
}

struct QuietLog {
    QuietLog() {
        log.SetEcho(false);
        eng::Logger::Install(&log);
    }
    ~QuietLog() { eng::Logger::Install(nullptr); }
    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            if (e.level == eng::LogLevel::Warning) out.push_back(e.text);
        }
        return out;
    }
    eng::Logger log;
};

// The files set aside beside the store, by contents.
std::vector<std::string> KeptAside(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("prefs.json.damaged-")) {
            out.push_back(ReadFile(entry.path()));
        }
    }
    return out;
}

Values ValuesOf(eng::Prefs& prefs, const std::vector<std::string>& keys) {
    Values out;
    for (const auto& key : keys) {
        if (!prefs.HasKey(key)) continue;
        if (prefs.HoldsText(key)) {
            out[key] = prefs.GetString(key);
        } else if (prefs.GetInt(key, -12345) != -12345) {
            out[key] = prefs.GetInt(key);
        } else {
            out[key] = prefs.GetFloat(key);
        }
    }
    return out;
}

const std::string kGood = R"("bestScore": {"int": 120}, "Score": {"text": "j5KR+g=="})";
const Values kGoodValues{{"bestScore", 120}, {"Score", std::string("j5KR+g==")}};

std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

// One member that cannot be read, among members that can: it alone is set aside, with one
// log line naming it; the file as it was is kept whole beside the store, and what was read
// is written back at once (a kill right after the start loses nothing), so the next start
// reads it cleanly.
TEST(PrefsReading, AMemberThatCannotBeReadCostsOnlyItself) {
    struct Case {
        const char* name;
        std::string file;
        const char* setAside;  // the member's key as the log line names it
        Values kept;
    };
    Values withoutScore = kGoodValues;
    withoutScore.erase("Score");
    const Case cases[] = {
        {"a number past 64 bits",
         "{" + kGood + R"(, "keys": {"int": 123456789012345678901234567890}})", "\"keys\"",
         kGoodValues},
        {"a float past every float", "{" + kGood + R"(, "maxGauge": {"float": 1e400}})",
         "\"maxGauge\"", kGoodValues},
        {"a member that is not an object", R"({"keys": 12, )" + kGood + "}", "\"keys\"",
         kGoodValues},
        {"a name given twice", "{" + kGood + R"(, "bestScore": {"int": 999}})", "\"bestScore\"",
         kGoodValues},
        {"a bare NaN", R"({"maxGauge": {"float": NaN}, )" + kGood + "}", "\"maxGauge\"",
         kGoodValues},
        {"deep nesting in an unrelated member",
         R"({"junk": )" + Nested(100000) + ", " + kGood + "}", "\"junk\"", kGoodValues},
        {"an unknown type", "{" + kGood + R"(, "sound": {"bool": true}})", "\"sound\"",
         kGoodValues},
        {"a text where a number goes", "{" + kGood + R"(, "keys": {"int": "3"}})", "\"keys\"",
         kGoodValues},
        {"a member with two types", "{" + kGood + R"(, "keys": {"int": 3, "text": "3"}})",
         "\"keys\"", kGoodValues},
        {"a text cut short by the end of the file", R"({"bestScore": {"int": 120}, "Score": {"te)",
         "\"Score\"", withoutScore},
        {"a string that is not UTF-8", "{" + kGood + ", \"name\": {\"text\": \"\xff\xfe\"}}",
         "\"name\"", kGoodValues},
    };
    const std::vector<std::string> keys{"bestScore", "Score", "keys", "maxGauge",
                                        "junk",      "sound", "name"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.path() / "prefs.json", c.file);
        {
            QuietLog quiet;
            eng::Prefs prefs;
            ASSERT_TRUE(prefs.Open(dir.path()));
            EXPECT_EQ(ValuesOf(prefs, keys), c.kept);
            const std::vector<std::string> warnings = quiet.Warnings();
            int naming = 0;
            for (const auto& w : warnings) {
                naming += w.find(std::string("the stored ") + c.setAside) != std::string::npos;
            }
            EXPECT_EQ(naming, 1) << ::testing::PrintToString(warnings);
            ASSERT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
            EXPECT_NE(warnings.back().find("kept whole as"), std::string::npos) << warnings.back();
            EXPECT_EQ(KeptAside(dir.path()), std::vector<std::string>{c.file});
            auto written = eng::Prefs::Parse(ReadFile(dir.path() / "prefs.json"));
            ASSERT_TRUE(written.has_value());
            EXPECT_EQ(*written, c.kept);
        }
        QuietLog again;
        eng::Prefs next;
        ASSERT_TRUE(next.Open(dir.path()));
        EXPECT_EQ(ValuesOf(next, keys), c.kept);
        EXPECT_TRUE(again.Warnings().empty()) << ::testing::PrintToString(again.Warnings());
    }
}

// What is not a JSON object at all has nothing to keep: moved aside whole, the store empty.
TEST(PrefsReading, AFileThatIsNotAnObjectIsMovedAsideWhole) {
    for (const std::string file : {"[1, 2, 3]", "", "   ", "\"bestScore\"", "nothing like it"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        WriteFile(dir.path() / "prefs.json", file);
        QuietLog quiet;
        eng::Prefs prefs;
        ASSERT_TRUE(prefs.Open(dir.path()));
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
        EXPECT_EQ(KeptAside(dir.path()), std::vector<std::string>{file});
        ASSERT_EQ(quiet.Warnings().size(), 1u);
        EXPECT_NE(quiet.Warnings()[0].find("starting from defaults"), std::string::npos);
    }
}

// A clean file is read as it is: nothing set aside, nothing rewritten.
TEST(PrefsReading, ACleanFileSetsNothingAside) {
    TempDir dir;
    const std::string file = "{" + kGood + R"(, "maxGauge": {"float": 1500.5}})";
    WriteFile(dir.path() / "prefs.json", file);
    QuietLog quiet;
    eng::Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir.path()));
    EXPECT_EQ(prefs.GetInt("bestScore"), 120);
    EXPECT_FLOAT_EQ(prefs.GetFloat("maxGauge"), 1500.5f);
    EXPECT_TRUE(quiet.Warnings().empty());
    EXPECT_TRUE(KeptAside(dir.path()).empty());
    EXPECT_EQ(ReadFile(dir.path() / "prefs.json"), file);
}

// A value of an unexpected type can be shown as it is stored.
TEST(PrefsReading, AValueIsShownInItsStoredForm) {
    eng::Prefs prefs;
    prefs.SetInt("Score", 297);
    prefs.SetString("name", "a \"b\"\n");
    EXPECT_FALSE(prefs.HoldsText("Score"));
    EXPECT_EQ(prefs.StoredForm("Score"), R"("Score": {"int": 297})");
    EXPECT_EQ(prefs.StoredForm("name"), R"("name": {"text": "a \"b\"\n"})");
    EXPECT_EQ(prefs.StoredForm("missing"), "");
}

// What a store was handed, in order. The writer thread adds to it while the test reads it, so
// the test reads copies.
class WriteLog {
  public:
    void Add(const std::string& contents) {
        std::lock_guard lock(mutex_);
        writes_.push_back(contents);
    }
    std::vector<std::string> Taken() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> writes_;
};

// A store that records what it was handed, in memory.
class RecordingStorage : public eng::DurableStorage {
  public:
    explicit RecordingStorage(WriteLog& writes) : writes_(writes) {}
    std::string name() const override { return "memory"; }
    bool Check(const std::string&, std::string&) override { return true; }
    ReadResult Read() override { return {}; }
    bool Write(const std::string& contents, std::string&) override {
        writes_.Add(contents);
        return true;
    }
    std::optional<std::string> MoveAside(std::string&) override { return std::nullopt; }

  private:
    WriteLog& writes_;
};

// Records a Save made by a behaviour half-way through its changes.
class SavesHalfway : public eng::Behaviour {
  public:
    bool save = false;

  protected:
    void Update() override {
        if (!save) return;
        save = false;
        eng::Prefs& prefs = engine().prefs();
        prefs.SetInt("Score", prefs.GetInt("Score") + 10);
        prefs.Save();  // in the middle of the frame's changes
        prefs.SetString("BoardState", "after " + std::to_string(prefs.GetInt("Score")));
    }
};

// A save in the middle of a frame writes the store as the frame found it; the frame's changes
// are written together after it, never half of them.
TEST(PrefsReading, ASnapshotNeverHoldsHalfAFramesChanges) {
    WriteLog writes;
    eng::Engine engine;
    engine.log().SetEcho(false);
    ASSERT_TRUE(engine.prefs().Open(std::make_unique<RecordingStorage>(writes)));
    engine.prefs().SetInt("Score", 5);
    engine.prefs().SetString("BoardState", "after 5");
    auto& saver = engine.CreateObject("Saver").AddBehaviour<SavesHalfway>();
    engine.StepFrames(2);  // not yet written: the change has not settled
    ASSERT_TRUE(writes.Taken().empty());
    saver.save = true;
    engine.StepFrames(1);
    ASSERT_GE(writes.Taken().size(), 1u);  // the Save's write, done before the Save returned
    EXPECT_EQ(eng::Prefs::Parse(writes.Taken().front()),
              (Values{{"Score", 5}, {"BoardState", std::string("after 5")}}));
    // The frame's own changes follow as it ends, whole, without waiting for the write delay
    // (the next frame takes the writer's outcome).
    engine.StepFrames(1);
    ASSERT_EQ(writes.Taken().size(), 2u);
    EXPECT_EQ(eng::Prefs::Parse(writes.Taken().back()),
              (Values{{"Score", 15}, {"BoardState", std::string("after 15")}}));
    EXPECT_FALSE(engine.prefs().unsaved());
}

// A move's keys, set in one frame with a Flush beside them, are written once, together, as
// the frame ends: one write (one pair of syncs) for the move.
class Moves : public eng::Behaviour {
  public:
    int move = 0;

  protected:
    void Update() override {
        if (move == 0) return;
        eng::Prefs& prefs = engine().prefs();
        prefs.SetInt("Score", move * 10);
        prefs.Flush();
        prefs.SetString("BoardState", "board " + std::to_string(move));
        prefs.SetString("RoundState", "round " + std::to_string(move));
        move = 0;
    }
};

TEST(PrefsReading, AFlushInTheMiddleOfAFrameWritesTheWholeFrameAsItEnds) {
    WriteLog writes;
    eng::Engine engine;
    engine.log().SetEcho(false);
    ASSERT_TRUE(engine.prefs().Open(std::make_unique<RecordingStorage>(writes)));
    auto& mover = engine.CreateObject("Mover").AddBehaviour<Moves>();
    for (int move = 1; move <= 3; ++move) {
        mover.move = move;
        engine.StepFrames(2);  // the move's frame, and the one that takes the writer's outcome
        ASSERT_EQ(writes.Taken().size(), static_cast<size_t>(move)) << "one write a move";
        EXPECT_EQ(eng::Prefs::Parse(writes.Taken().back()),
                  (Values{{"Score", move * 10},
                          {"BoardState", "board " + std::to_string(move)},
                          {"RoundState", "round " + std::to_string(move)}}));
    }
    engine.StepFrames(120);
    EXPECT_EQ(writes.Taken().size(), 3u) << "nothing more to write";
}

// Stepped faster than real time, the store writes as often as the wall clock allows, not as
// often as the game's clock would: a minute of play in no time at all is one write, plus the
// one at the end.
TEST(PrefsReading, AFastForwardRunWritesByTheWallClock) {
    WriteLog writes;
    auto wall = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 40));
    eng::Engine engine;
    engine.log().SetEcho(false);
    engine.SetWallClock([&] { return wall; });
    ASSERT_TRUE(engine.prefs().Open(std::make_unique<RecordingStorage>(writes)));
    for (int f = 0; f < 3600; ++f) {
        engine.prefs().SetInt("frame", f);
        engine.Step(1.0f / 60);
    }
    EXPECT_EQ(writes.Taken().size(), 1u);
    // At the pace of real time the game's clock decides again: a write each half second.
    for (int f = 0; f < 120; ++f) {
        engine.prefs().SetInt("frame", f);
        wall += std::chrono::microseconds(16667);
        engine.Step(1.0f / 60);
    }
    EXPECT_GE(writes.Taken().size(), 1u + 3u);
    EXPECT_LE(writes.Taken().size(), 1u + 4u);
    ASSERT_TRUE(engine.prefs().Save());
    EXPECT_EQ(std::get<int>(eng::Prefs::Parse(writes.Taken().back())->at("frame")), 119);
}

}  // namespace
