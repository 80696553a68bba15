#pragma once
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lb {

// One JSON object a line on standard error: {"time": RFC 3339 in UTC, "level", "event", and
// the event's fields}. Every field goes through the JSON encoder, so nothing a client sends can
// end a line or forge a field. Lines are written whole, each with one write.
class Log {
  public:
    using Value = std::variant<std::string_view, std::int64_t, double, bool>;
    using Fields = std::initializer_list<std::pair<std::string_view, Value>>;

    explicit Log(int fd = 2) : fd_(fd) {}
    void Info(std::string_view event, Fields fields = {}) { Write("info", event, fields); }
    void Warning(std::string_view event, Fields fields = {}) { Write("warning", event, fields); }
    void Error(std::string_view event, Fields fields = {}) { Write("error", event, fields); }

    // A store failure: written at most once a second, with the number of failures since the
    // last line, so that an outage writes a line a second instead of one a request.
    void StoreFailure(std::string_view message);
    // Writes what StoreFailure held back (at exit).
    void FlushStoreFailures();

    static std::string Timestamp(std::chrono::system_clock::time_point at);
    std::string Line(std::string_view level, std::string_view event, Fields fields) const;

  private:
    void Write(std::string_view level, std::string_view event, Fields fields);

    int fd_;
    std::mutex storeMutex_;
    std::chrono::steady_clock::time_point lastStoreLine_{};
    std::int64_t heldStoreFailures_ = 0;
    std::string lastStoreMessage_;
};

}  // namespace lb
