#pragma once
#include <array>
#include <cstdint>
#include <random>

#include "rules/Catalogue.h"

namespace rules {

// A piece as the tray holds it: its kind, the quarter turns of its starting orientation and
// the colour of its units.
struct Piece {
    int kind = 0;
    int turns = 0;
    std::uint32_t colour = 0xffffff;
    bool operator==(const Piece&) const = default;
};

// The pieces of a round come from here alone, so one seed gives the same deals, colours and
// starting orientations whatever the player does. The numbers are the standard 64-bit
// Mersenne Twister's (fixed by the standard) mapped to ranges by our own code, so a seed deals
// the same on every standard library. `position` counts the generator's outputs, which is
// what a stored round needs to take the stream up again.
class DealStream {
  public:
    explicit DealStream(std::uint64_t seed = 0x5eed, std::uint64_t position = 0);

    std::uint64_t seed() const { return seed_; }
    std::uint64_t position() const { return position_; }

    // Three pieces: three kinds drawn uniformly, then a starting orientation for each kind
    // that turns, drawn from 0 to its turn cycle.
    std::array<Piece, 3> Deal(const Catalogue& catalogue);
    // Uniform in [0, bound), bound > 0 (Lemire's multiply-and-reject).
    std::uint32_t Below(std::uint32_t bound);

  private:
    std::uint32_t Next32();

    std::uint64_t seed_;
    std::uint64_t position_ = 0;
    std::mt19937_64 generator_;
};

}  // namespace rules
