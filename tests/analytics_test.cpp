// The analytics facility: the engine's default recording backend and the file backend that
// appends one JSON object per event.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Analytics.h"
#include "platform/Engine.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "analytics-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

std::vector<nlohmann::json> ReadLines(const fs::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

TEST(Analytics, EngineRecordsEventsUntilABackendIsSet) {
    eng::Engine engine;
    engine.analytics().Send("af_level_achieved", {{"af_level", "4"}, {"af_score", "9000"}});
    engine.analytics().Send("af_level_4");
    auto* recorded = dynamic_cast<eng::RecordingAnalytics*>(&engine.analytics());
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->events.size(), 2u);
    EXPECT_EQ(recorded->events[0].name, "af_level_achieved");
    EXPECT_EQ(recorded->events[0].values,
              (std::map<std::string, std::string>{{"af_level", "4"}, {"af_score", "9000"}}));
    EXPECT_EQ(recorded->events[1].name, "af_level_4");
    EXPECT_TRUE(recorded->events[1].values.empty());
    EXPECT_EQ(recorded->Count("af_level_4"), 1);

    engine.SetAnalytics(nullptr);  // never leaves the engine without a backend
    ASSERT_NE(dynamic_cast<eng::RecordingAnalytics*>(&engine.analytics()), nullptr);
    EXPECT_EQ(dynamic_cast<eng::RecordingAnalytics&>(engine.analytics()).events.size(), 0u);
}

TEST(Analytics, FileBackendAppendsOneJsonObjectPerEvent) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    {
        eng::FileAnalytics analytics(dir.path());
        analytics.Send("af_level_achieved", {{"af_level", "1"}, {"af_score", "0"}});
        analytics.Send("af_level_1");
    }
    {
        eng::FileAnalytics again(dir.path());  // a later run appends
        again.Send("quote \" and \\ and \n", {{"k", "v"}});
    }
    auto lines = ReadLines(dir.path() / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              nlohmann::json::parse(
                  R"({"name":"af_level_achieved","values":{"af_level":"1","af_score":"0"}})"));
    EXPECT_EQ(lines[1], nlohmann::json::parse(R"({"name":"af_level_1","values":{}})"));
    EXPECT_EQ(lines[2]["name"], "quote \" and \\ and \n");
    EXPECT_EQ(lines[2]["values"]["k"], "v");
}

TEST(Analytics, FileBackendSurvivesBadTextAndAnUnwritablePlace) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    eng::FileAnalytics analytics(dir.path());
    analytics.Send(std::string("bad \xff byte"));  // not UTF-8: written with a replacement
    auto lines = ReadLines(dir.path() / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["name"], "bad \xEF\xBF\xBD byte");

    // A data directory below a plain file cannot be made: one warning, no throw.
    eng::Engine engine;
    std::ofstream(dir.path() / "plain") << "x";
    eng::FileAnalytics blocked(dir.path() / "plain" / "sub");
    EXPECT_NO_THROW(blocked.Send("a"));
    EXPECT_NO_THROW(blocked.Send("b"));
    int warnings = 0;
    for (const auto& e : engine.log().entries()) {
        if (e.level == eng::LogLevel::Warning && e.text.starts_with("analytics: ")) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A kill while an event was being written leaves its line without a line break: at the next
// opening the piece is set aside and the next event starts a line of its own.
TEST(Analytics, ALineCutShortByAKillIsSetAsideBeforeTheNextEvent) {
    TempDir dir;
    const fs::path file = dir.path() / "analytics.jsonl";
    const std::string whole = eng::FileAnalytics::Line("af_level_2", {});
    const std::string cut = R"({"name":"af_level_achieved","val)";
    std::ofstream(file, std::ios::binary) << whole << "\n" << cut;
    eng::Engine engine;
    engine.log().SetEcho(false);
    {
        eng::FileAnalytics analytics(dir.path());
        analytics.Send("af_level_3");
    }
    std::string torn;
    auto events = eng::FileAnalytics::Parse(ReadText(file), torn);
    ASSERT_TRUE(events.has_value()) << ReadText(file);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].name, "af_level_2");
    EXPECT_EQ((*events)[1].name, "af_level_3");
    EXPECT_EQ(torn, "");
    EXPECT_EQ(ReadText(dir.path() / "analytics.jsonl.torn"), cut + "\n");
    EXPECT_TRUE(engine.log().Contains("analytics: a last line cut short (" +
                                      std::to_string(cut.size()) + " bytes) was set aside in " +
                                      (dir.path() / "analytics.jsonl.torn").string()));
}

// The reader takes whole lines of events only, and hands back what follows the last line
// break.
TEST(Analytics, TheReaderTakesWholeLinesOfEvents) {
    struct Case {
        std::string text;
        int events;  // -1: refused
        std::string torn;
    };
    const std::string a = eng::FileAnalytics::Line("a", {{"k", "v"}});
    const Case cases[] = {
        {"", 0, ""},
        {a + "\n", 1, ""},
        {a + "\n" + a + "\n{\"na", 2, "{\"na"},
        {a, 0, a},
        {"[1]\n", -1, ""},
        {R"({"name":"a","values":{"k":1}})"
         "\n",
         -1, ""},
        {R"({"name":"a"})"
         "\n",
         -1, ""},
        {R"({"name":"a","values":{},"more":1})"
         "\n",
         -1, ""},
        {"\n", -1, ""},
    };
    for (const Case& c : cases) {
        std::string torn;
        auto events = eng::FileAnalytics::Parse(c.text, torn);
        EXPECT_EQ(events ? static_cast<int>(events->size()) : -1, c.events) << c.text;
        if (events) {
            EXPECT_EQ(torn, c.torn) << c.text;
        }
    }
}

TEST(Analytics, AFifoInTheFilesPlaceHoldsNothingUp) {
#ifdef __EMSCRIPTEN__
    // Node's file calls block on a FIFO whatever the flags, and the page keeps no files.
    GTEST_SKIP() << "no FIFOs for the browser build";
#endif
    TempDir dir;
    const fs::path file = dir.path() / "analytics.jsonl";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    eng::Engine engine;
    engine.log().SetEcho(false);
    eng::FileAnalytics analytics(dir.path());
    auto sending = std::async(std::launch::async, [&] { analytics.Send("af_level_2"); });
    if (sending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        int unblock = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        sending.wait();
        if (unblock >= 0) ::close(unblock);
        FAIL() << "sending an event waited on a FIFO";
    }
    // Without a reader the FIFO does not even open for writing; with one it is refused as not
    // a regular file.
    EXPECT_TRUE(
        engine.log().Contains("analytics: cannot open " + file.string() + "; events are dropped"));
}

}  // namespace
