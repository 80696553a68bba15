#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace eng {

// Game time. Scaled time stands still while the time scale is 0 (pause): every wait,
// delayed call, tween and glide runs on it. The wall clock is only for the time spent away
// from the application.
struct Time {
    double time = 0;              // scaled seconds since start
    float deltaTime = 0;          // scaled seconds of this frame
    float unscaledDeltaTime = 0;  // real seconds of this frame
    double unscaledTime = 0;
    float timeScale = 1;
    int targetFrameRate = 60;
    std::uint64_t frameCount = 0;
};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

}  // namespace eng
