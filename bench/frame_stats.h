#pragma once
#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

// What the frame benchmarks time and how they sum it up: the calling thread's CPU time, so
// that the shared machine's other work does not count, and each run's spread of frame costs.
namespace benchstats {

inline double CpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Stats {
    double mean = 0, p50 = 0, p99 = 0, max = 0;
};

inline Stats Summarise(std::vector<double> micros) {
    if (micros.empty()) return {};
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    return {sum / static_cast<double>(micros.size()), at(0.5), at(0.99), micros.back()};
}

}  // namespace benchstats
