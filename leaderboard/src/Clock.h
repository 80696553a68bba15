#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace lb {

// The server's idea of the time, in milliseconds since 1970 (UTC): the system clock, or a
// start time given by the operator (`--now`, for tests) from which it runs on at the steady
// clock's pace, so that a test can put the server just before midnight and restart it after.
class Clock {
  public:
    explicit Clock(std::optional<std::int64_t> startMs = std::nullopt)
        : startMs_(startMs), started_(std::chrono::steady_clock::now()) {}

    std::int64_t NowMs() const {
        if (!startMs_) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        }
        auto ran = std::chrono::steady_clock::now() - started_;
        return *startMs_ + std::chrono::duration_cast<std::chrono::milliseconds>(ran).count();
    }

  private:
    std::optional<std::int64_t> startMs_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace lb
