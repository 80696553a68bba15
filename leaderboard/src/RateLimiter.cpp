#include "RateLimiter.h"

#include <algorithm>

namespace lb {

RateLimiter::RateLimiter(double perSecond, double burst)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)) {}

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    if (perSecond_ <= 0) return true;
    std::lock_guard lock(mutex_);
    if (now - lastSweep_ > std::chrono::seconds(10)) Sweep(now);
    auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!added) {
        double elapsed = std::chrono::duration<double>(now - b.updated).count();
        b.tokens = std::min(burst_, b.tokens + std::max(elapsed, 0.0) * perSecond_);
        b.updated = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

size_t RateLimiter::tracked() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::Sweep(Clock::time_point now) {
    lastSweep_ = now;
    const double refill = burst_ / perSecond_;  // seconds for an empty bucket to fill
    std::erase_if(buckets_, [&](const auto& item) {
        return std::chrono::duration<double>(now - item.second.updated).count() >= refill;
    });
}

}  // namespace lb
