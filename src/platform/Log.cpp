#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace eng {

namespace {
Logger* g_current = nullptr;  // the service locator's slot; set by the running engine
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

Logger::Logger() = default;

Logger::~Logger() {
    if (file_) std::fclose(file_);
    if (g_current == this) g_current = previous_;
}

bool Logger::OpenFile(const std::string& path) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    filePath_ = path;
    fileFailed_ = false;
    return file_ != nullptr;
}

void Logger::Keep(LogLevel level, const std::string& text) {
    if (!keep_) return;
    entries_.push_back({level, text});
    if (entries_.size() > kKeptEntries) entries_.pop_front();
}

void Logger::Write(LogLevel level, const std::string& text) {
    Keep(level, text);
    if (file_) {
        std::fprintf(file_, "%s %s\n", LevelName(level), text.c_str());
        if (std::fflush(file_) != 0 || std::ferror(file_)) FileFailed(errno);
    }
    if (echo_ && level != LogLevel::Info) {
        std::fprintf(stderr, "%s %s\n", LevelName(level), text.c_str());
    }
}

// A log file that takes no more lines (a full disk, /dev/full) is said once, on standard
// error and in memory; the file is tried again with every line.
void Logger::FileFailed(int error) {
    std::clearerr(file_);
    if (fileFailed_) return;
    fileFailed_ = true;
    const std::string text = "Cannot write the log file " + filePath_ + ": " + std::strerror(error);
    Keep(LogLevel::Warning, text);
    std::fprintf(stderr, "%s %s\n", LevelName(LogLevel::Warning), text.c_str());
}

bool Logger::Contains(const std::string& text) const {
    return Count(text) > 0;
}

int Logger::Count(const std::string& text) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const LogEntry& e) { return e.text == text; }));
}

Logger& Logger::Current() {
    static Logger fallback;  // used only when no engine is running (plain unit tests)
    return g_current ? *g_current : fallback;
}

void Logger::Install(Logger* logger) {
    if (logger) logger->previous_ = g_current;
    g_current = logger;
}

namespace Log {
void Info(const std::string& text) {
    Logger::Current().Write(LogLevel::Info, text);
}
void Warning(const std::string& text) {
    Logger::Current().Write(LogLevel::Warning, text);
}
void Error(const std::string& text) {
    Logger::Current().Write(LogLevel::Error, text);
}
}  // namespace Log

}  // namespace eng
