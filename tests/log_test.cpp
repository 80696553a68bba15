// The host's log: a bounded tail in memory, every line in the file, and a file that takes no
// more lines said once.
#include <gtest/gtest.h>

#include <string>

#include "engine_test_util.h"
#include "platform/Log.h"

namespace {

using enginetest::ReadFile;
using enginetest::TempDir;

TEST(Log, KeepsTheLatestEntriesInMemoryAndEveryLineInTheFile) {
    TempDir dir;
    const auto file = dir.path() / "log.txt";
    eng::Logger log;
    log.SetEcho(false);
    ASSERT_TRUE(log.OpenFile(file.string()));
    const std::size_t total = eng::Logger::kKeptEntries + 25;
    for (std::size_t i = 0; i < total; ++i)
        log.Write(eng::LogLevel::Info, "line " + std::to_string(i));
    ASSERT_EQ(log.entries().size(), eng::Logger::kKeptEntries);
    EXPECT_EQ(log.entries().front().text, "line 25");
    EXPECT_EQ(log.entries().back().text, "line " + std::to_string(total - 1));
    EXPECT_EQ(log.Count("line 24"), 0);
    EXPECT_EQ(log.Count("line 25"), 1);
    const std::string written = ReadFile(file);
    EXPECT_EQ(written.rfind("info line 0\n", 0), 0u);
    EXPECT_NE(written.find("info line " + std::to_string(total - 1) + "\n"), std::string::npos);
}

TEST(Log, AFileThatTakesNoMoreLinesIsSaidOnce) {
    eng::Logger log;
    log.SetEcho(false);
    ASSERT_TRUE(log.OpenFile("/dev/full"));  // opens, but every write fails: disk full
    for (int i = 0; i < 5; ++i) log.Write(eng::LogLevel::Info, "line");
    EXPECT_EQ(log.Count("Cannot write the log file /dev/full: No space left on device"), 1);
    EXPECT_EQ(log.Count("line"), 5) << "the log goes on in memory";
}

}  // namespace
