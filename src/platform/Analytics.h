#pragma once
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

// An analytics service: events with a name and an optional map of texts. Sending never
// waits and never fails toward the game; delivery is the backend's concern.
class Analytics {
  public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> values;
        bool operator==(const Event&) const = default;
    };

    virtual ~Analytics() = default;
    virtual void Send(const std::string& name,
                      const std::map<std::string, std::string>& values = {}) = 0;
};

// Keeps every event in memory, in sending order (headless runs and tests).
class RecordingAnalytics : public Analytics {
  public:
    void Send(const std::string& name,
              const std::map<std::string, std::string>& values = {}) override {
        events.push_back({name, values});
    }
    int Count(const std::string& name) const;

    std::vector<Event> events;
};

// Appends one JSON object per event, {"name": ..., "values": {...}}, as one line to
// analytics.jsonl in the data directory. A file that cannot be written is reported once in
// the log; the events are then dropped. A last line left without its line break by a kill is
// set aside in analytics.jsonl.torn when the file is opened, before the next event is added.
class FileAnalytics : public Analytics {
  public:
    static constexpr const char* kFileName = "analytics.jsonl";
    static constexpr const char* kTornSuffix = ".torn";

    explicit FileAnalytics(const std::filesystem::path& dataDir);
    ~FileAnalytics() override;
    FileAnalytics(const FileAnalytics&) = delete;
    FileAnalytics& operator=(const FileAnalytics&) = delete;

    void Send(const std::string& name,
              const std::map<std::string, std::string>& values = {}) override;
    const std::filesystem::path& file() const { return file_; }

    // One event's line, without the line break (exposed for tests).
    static std::string Line(const std::string& name,
                            const std::map<std::string, std::string>& values);
    // The events of a file's text, one per line; nothing when a whole line is not an event.
    // What follows the last line break (a line a kill cut short) goes to `torn`.
    static std::optional<std::vector<Event>> Parse(const std::string& text, std::string& torn);

  private:
    struct FileClose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    bool OpenForAppending();
    void SetTornLineAside();
    void ReportFailure(const std::string& what);

    std::filesystem::path file_;
    std::unique_ptr<std::FILE, FileClose> out_;
    bool failureReported_ = false;
};

}  // namespace eng
