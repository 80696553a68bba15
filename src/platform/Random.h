#pragma once
#include <cstdint>
#include <random>

namespace eng {

// A random stream: the standard 64-bit Mersenne Twister (its output is fixed by the standard)
// with our own mappings to ranges, so that one seed gives the same draws whatever the
// standard library (libstdc++ on the desktop, libc++ in the browser).
class Random {
  public:
    static constexpr std::uint64_t kDefaultSeed = 0x5eed;

    explicit Random(std::uint64_t seed = kDefaultSeed) : gen_(seed) {}
    void Seed(std::uint64_t seed) { gen_.seed(seed); }
    // Uniform integer in [min, maxExclusive); returns min when the range is empty.
    int Range(int min, int maxExclusive);
    // Uniform float in [min, max], both ends included, on a grid of 2^24 steps.
    float Range(float min, float max);
    // Uniform integer in [0, bound), bound > 0 (Lemire's multiply-and-reject).
    std::uint32_t Below(std::uint32_t bound);

  private:
    std::uint32_t Next32() { return static_cast<std::uint32_t>(gen_() >> 32); }

    std::mt19937_64 gen_;
};

// A seed for another stream derived from one seed (SplitMix64 of the seed and the stream's
// number), so that streams of one run are unrelated yet all follow from the run's seed.
std::uint64_t DeriveSeed(std::uint64_t seed, std::uint64_t stream);

// A seed from the operating system's entropy, different at every launch.
std::uint64_t EntropySeed();

}  // namespace eng
