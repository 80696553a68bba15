#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lb {

// Token buckets by key (a client address, a player): `burst` requests at once, refilled at
// `perSecond`. A rate of 0 lets everything through. Buckets that have filled up again are
// forgotten, so memory follows the number of recent callers, not of all callers ever.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perSecond, double burst);
    // Takes one request from the key's bucket; false when it is empty.
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());
    // Whether the key's bucket holds a request, taking none.
    bool HasRoom(const std::string& key, Clock::time_point now = Clock::now());
    // Takes one request from the bucket, into debt if it is empty (a request that was let
    // through on HasRoom while another took the last one), so that it is paid back.
    void Take(const std::string& key, Clock::time_point now = Clock::now());
    size_t tracked();

  private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void Sweep(Clock::time_point now);
    Bucket& Refilled(const std::string& key, Clock::time_point now);  // under the mutex

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastSweep_{};
};

}  // namespace lb
