#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lb {

// The server's counters, read by GET /metrics in the Prometheus text format. Routes are the
// names the API gives them (a fixed few), never a client's path.
class Metrics {
  public:
    void Request(const std::string& route, int status, double seconds);
    void StoreFailure() { storeFailures_.fetch_add(1, std::memory_order_relaxed); }
    void Refused(const std::string& limit);  // a rate limit said no
    void ConnectionOpened() { open_.fetch_add(1, std::memory_order_relaxed); }
    void ConnectionClosed() { open_.fetch_sub(1, std::memory_order_relaxed); }
    void ConnectionTurnedAway(const std::string& reason);  // over a connection cap
    void RequestStarted() { inFlight_.fetch_add(1, std::memory_order_relaxed); }
    void RecordsBeingRead(std::int64_t count) { recordsRead_.store(count); }
    void RequestEnded() { inFlight_.fetch_sub(1, std::memory_order_relaxed); }
    void SetDraining() { draining_.store(true); }

    std::int64_t openConnections() const { return open_.load(); }
    std::int64_t inFlight() const { return inFlight_.load(); }
    std::string Render() const;

  private:
    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1,    5};
    struct Latency {
        std::array<std::uint64_t, kBuckets.size()> counts{};
        std::uint64_t total = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::map<std::string, Latency> latency_;
    std::map<std::string, std::uint64_t> refused_;
    std::map<std::string, std::uint64_t> turnedAway_;
    std::atomic<std::uint64_t> storeFailures_{0};
    std::atomic<std::int64_t> open_{0};
    std::atomic<std::int64_t> inFlight_{0};
    std::atomic<std::int64_t> recordsRead_{0};
    std::atomic<bool> draining_{false};
};

}  // namespace lb
