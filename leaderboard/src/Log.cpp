/*
 * Builds each event as one JSON line and writes it to the descriptor. Write has Line make the
 * whole text first, then sends it. Store failures take a longer way: StoreFailure counts them
 * under storeMutex_ and lets one line through a second, and FlushStoreFailures writes the count
 * still held, so it belongs after the last failure.
 */
#include "Log.h"

#include <unistd.h>

#include <ctime>
#include <nlohmann/json.hpp>

namespace lb {

std::string Log::Timestamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    auto since = at.time_since_epoch();
    std::time_t seconds = duration_cast<std::chrono::seconds>(since).count();
    // What is left beyond whole seconds: 1500 ms after the epoch gives second 1 and millis 500,
    // ending in "00:00:01.500Z".
    auto millis = duration_cast<milliseconds>(since).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

std::string Log::Line(std::string_view level, std::string_view event, Fields fields) const {
    // Ordered, so that keys keep the order of insertion; plain json would sort them.
    nlohmann::ordered_json line;
    line["time"] = Timestamp(std::chrono::system_clock::now());
    line["level"] = level;
    line["event"] = event;
    for (const auto& [name, value] : fields) {
        std::visit([&, name = name](const auto& v) { line[std::string(name)] = v; }, value);
    }
    // Text that is not UTF-8 (a client's bytes) is replaced, never passed on raw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void Log::Write(std::string_view level, std::string_view event, Fields fields) {
    std::string text = Line(level, event, fields);
    // write may accept only part of the text, so the loop resumes after what went out; on an error
    // the rest is dropped.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void Log::StoreFailure(std::string_view message) {
    std::int64_t count = 0;
    std::string text;
    {
        std::lock_guard lock(storeMutex_);
        auto now = std::chrono::steady_clock::now();
        ++heldStoreFailures_;
        lastStoreMessage_ = message;
        // Failures at 0, 0.3, 0.6 and 1.2 s after a quiet spell give two lines: count 1 at 0 and
        // count 3 at 1.2.
        if (now - lastStoreLine_ < std::chrono::seconds(1)) return;
        lastStoreLine_ = now;
        count = heldStoreFailures_;
        heldStoreFailures_ = 0;
        text = lastStoreMessage_;
    }
    // Written after the lock is released, so a slow descriptor does not hold up other threads
    // counting failures.
    Error("store_failure", {{"message", text}, {"count", count}});
}

void Log::FlushStoreFailures() {
    std::int64_t count = 0;
    std::string text;
    {
        std::lock_guard lock(storeMutex_);
        count = heldStoreFailures_;
        heldStoreFailures_ = 0;
        text = lastStoreMessage_;
    }
    if (count > 0) Error("store_failure", {{"message", text}, {"count", count}});
}

}  // namespace lb
