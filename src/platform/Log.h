#pragma once
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
};

const char* LevelName(LogLevel level);

// The host's log. The latest entries are kept in memory (tests and the debug panel read them;
// a long run must not grow), every entry is optionally written to a file as "level text"
// lines, and entries from the warning level up are echoed to standard error.
class Logger {
  public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void Write(LogLevel level, const std::string& text);
    bool OpenFile(const std::string& path);
    void SetEcho(bool echo) { echo_ = echo; }
    void SetKeep(bool keep) { keep_ = keep; }

    static constexpr std::size_t kKeptEntries = 10000;
    const std::deque<LogEntry>& entries() const { return entries_; }  // the latest, oldest first
    void Clear() { entries_.clear(); }
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;

    // The logger log lines go to; engine instances install theirs while they live.
    static Logger& Current();
    static void Install(Logger* logger);

  private:
    void Keep(LogLevel level, const std::string& text);
    void FileFailed(int error);

    std::deque<LogEntry> entries_;
    std::FILE* file_ = nullptr;
    std::string filePath_;
    bool fileFailed_ = false;  // said once
    bool echo_ = true;
    bool keep_ = true;
    Logger* previous_ = nullptr;
};

namespace Log {
void Info(const std::string& text);
void Warning(const std::string& text);
void Error(const std::string& text);
}  // namespace Log

}  // namespace eng
