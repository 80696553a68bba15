#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace eng {

// The preferences store: text keys to integers, floats and texts, kept in prefs.json in the
// data directory as one JSON object whose members name their type:
//   {"bestScore": {"int": 120}, "Score": {"text": "..."}, "maxGauge": {"float": 1500.0}}
// Durable: written atomically (temporary file, fsync, rename) shortly after a change, at
// focus loss, on Save and at quit, so a killed process loses at most the last second and
// never leaves a damaged file. The file is written by a background thread; game code only
// ever touches the in-memory map on the main thread.
class Prefs {
  public:
    using Value = std::variant<int, float, std::string>;
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::milliseconds kWriteDelay{500};

    Prefs();
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Loads dir/prefs.json (creating dir). A damaged or unreadable file is moved aside and
    // the store starts empty. Returns false when the directory cannot be used.
    bool Open(const std::filesystem::path& dir);
    const std::filesystem::path& file() const { return file_; }

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0) const;
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    void SetInt(const std::string& key, int value) { Set(key, value); }
    void SetFloat(const std::string& key, float value) { Set(key, value); }
    void SetString(const std::string& key, const std::string& value) { Set(key, value); }
    bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
    void DeleteKey(const std::string& key);
    void DeleteAll();

    void Save();                             // written and on disk before it returns
    void Flush();                            // written soon, in the background, if anything changed
    void Tick(Clock::time_point now);        // called every frame: writes once changes settle
    bool unsaved() const { return dirty_; }  // changed since the last write was handed over

    // The stored form, and back (exposed for tests).
    std::string Serialize() const;
    static std::optional<std::map<std::string, Value>> Parse(const std::string& text);

  private:
    void Set(const std::string& key, Value value);
    void MarkDirty();
    void PostSnapshot();
    void WriterLoop();
    void WriteFile(const std::string& contents);
    void MoveAside(const std::string& why);
    void ReportWriteError(std::string text);  // from the writer thread
    void LogWriteErrors();                    // on the main thread

    std::map<std::string, Value> values_;
    std::filesystem::path file_;
    bool dirty_ = false;
    Clock::time_point dirtySince_{};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::optional<std::string> pending_;
    std::uint64_t posted_ = 0;
    std::uint64_t done_ = 0;
    bool stop_ = false;
    std::vector<std::string> writeErrors_;
    std::thread writer_;
};

}  // namespace eng
