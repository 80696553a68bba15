#pragma once
#include <cstdint>
#include <random>

namespace eng {

// The one random source of a run; seed it for reproducible runs.
class Random {
  public:
    explicit Random(std::uint64_t seed = 0x5eed) : gen_(seed) {}
    void Seed(std::uint64_t seed) { gen_.seed(seed); }
    // Uniform integer in [min, maxExclusive); returns min when the range is empty.
    int Range(int min, int maxExclusive);
    // Uniform float in [min, max], both ends included.
    float Range(float min, float max);

  private:
    std::mt19937_64 gen_;
};

}  // namespace eng
