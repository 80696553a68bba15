/*
 * Maps raw 32-bit draws to ranges and mixes seeds. Both Range overloads go through Below, which
 * may take more than one draw, so the number of calls does not tell how far the stream has moved.
 */
#include "platform/Random.h"

namespace eng {

std::uint32_t Random::Below(std::uint32_t bound) {
    std::uint64_t product = static_cast<std::uint64_t>(Next32()) * bound;
    auto low = static_cast<std::uint32_t>(product);
    // The threshold is a remainder below bound, so a low of bound or more is accepted without the
    // division. For bound 6 it is 4.
    if (low < bound) {
        // Values below 2^32 mod bound would make some results likelier: draw again.
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(Next32()) * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Widened first because the difference can overflow an int.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(static_cast<std::int64_t>(min) + Below(span));
}

float Random::Range(float min, float max) {
    if (!(max > min)) return min;
    // A closed grid, so both ends can come up; the steps are exact in a float.
    constexpr std::uint32_t kSteps = 1u << 24;
    const float t = static_cast<float>(Below(kSteps + 1)) / static_cast<float>(kSteps);
    const float v = min + (max - min) * t;
    // Rounding in the sum can land just above max.
    return v > max ? max : v;
}

std::uint64_t DeriveSeed(std::uint64_t seed, std::uint64_t stream) {
    // The 1 added keeps stream 0 from mixing the bare seed.
    std::uint64_t z = seed + (stream + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t EntropySeed() {
    std::random_device device;
    std::uint64_t seed = device();
    return (seed << 32) ^ device();
}

}  // namespace eng
