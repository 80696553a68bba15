#include "platform/Random.h"

namespace eng {

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    std::uniform_int_distribution<int> dist(min, maxExclusive - 1);
    return dist(gen_);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    // Draw on a closed grid so both ends can come up.
    constexpr std::uint32_t kSteps = 1u << 24;
    std::uniform_int_distribution<std::uint32_t> dist(0, kSteps);
    float t = static_cast<float>(dist(gen_)) / static_cast<float>(kSteps);
    float v = min + (max - min) * t;
    return v > max ? max : v;
}

}  // namespace eng
