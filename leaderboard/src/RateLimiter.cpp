/*
 * Limits events per key with token buckets refilled on access, not by a timer. Allow checks and
 * spends in one step; HasRoom only checks, and Take charges afterwards whatever the balance. A
 * rate of zero or less turns limiting off.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace lb {

RateLimiter::RateLimiter(double perSecond, double burst)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)) {}

RateLimiter::Bucket& RateLimiter::Refilled(const std::string& key, Clock::time_point now) {
    // Swept before the lookup, so the returned reference cannot be to an erased bucket. Callers
    // hold mutex_ while using it.
    if (now - lastSweep_ > std::chrono::seconds(10)) Sweep(now);
    auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!added) {
        double elapsed = std::chrono::duration<double>(now - b.updated).count();
        b.tokens = std::min(burst_, b.tokens + std::max(elapsed, 0.0) * perSecond_);
        b.updated = now;
    }
    return b;
}

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    if (perSecond_ <= 0) return true;
    std::lock_guard lock(mutex_);
    Bucket& b = Refilled(key, now);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

bool RateLimiter::HasRoom(const std::string& key, Clock::time_point now) {
    if (perSecond_ <= 0) return true;
    std::lock_guard lock(mutex_);
    return Refilled(key, now).tokens >= 1;
}

void RateLimiter::Take(const std::string& key, Clock::time_point now) {
    if (perSecond_ <= 0) return;
    std::lock_guard lock(mutex_);
    Bucket& b = Refilled(key, now);
    // Debt stops at -burst_: at burst 5 and 1 a second, the worst case waits 6 s for a token.
    b.tokens = std::max(b.tokens - 1, -burst_);
}

size_t RateLimiter::tracked() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::Sweep(Clock::time_point now) {
    lastSweep_ = now;
    // A bucket full again by now, debt paid, is forgotten.
    std::erase_if(buckets_, [&](const auto& item) {
        // A forgotten key starts again at a full burst, so erasing a refilled bucket changes no
        // answer.
        const double refill = (burst_ - item.second.tokens) / perSecond_;
        return std::chrono::duration<double>(now - item.second.updated).count() >= refill;
    });
}

}  // namespace lb
