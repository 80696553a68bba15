#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
    LogLevel level;
    std::string text;
};

const char* LevelName(LogLevel level);

// The host's log. Entries are kept in memory (tests read them), optionally written to a file
// as "level text" lines, and echoed to standard error from the warning level up.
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

    const std::vector<LogEntry>& entries() const { return entries_; }
    void Clear() { entries_.clear(); }
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;

    // The logger log lines go to; engine instances install theirs while they live.
    static Logger& Current();
    static void Install(Logger* logger);

  private:
    std::vector<LogEntry> entries_;
    std::FILE* file_ = nullptr;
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
