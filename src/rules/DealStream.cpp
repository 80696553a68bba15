#include "rules/DealStream.h"

namespace rules {

namespace {
// The deals' stream of a run's seed (SplitMix64 of the seed and the stream's number, 1), so
// that they are unrelated to the run's other random numbers yet follow from its seed alone.
std::uint64_t StreamSeed(std::uint64_t seed) {
    constexpr std::uint64_t kStream = 1;
    std::uint64_t z = seed + (kStream + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

DealStream::DealStream(std::uint64_t seed, std::uint64_t position)
    : seed_(seed), generator_(StreamSeed(seed)) {
    generator_.discard(position);
    position_ = position;
}

std::uint32_t DealStream::Next32() {
    ++position_;
    return static_cast<std::uint32_t>(generator_() >> 32);
}

// The engine's Random draws the same way, but this one is kept apart on purpose: stored records
// replay through it, so it may never change when the engine's does.
std::uint32_t DealStream::Below(std::uint32_t bound) {
    std::uint64_t product = static_cast<std::uint64_t>(Next32()) * bound;
    auto low = static_cast<std::uint32_t>(product);
    if (low < bound) {
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(Next32()) * bound;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

std::array<Piece, 3> DealStream::Deal(const Catalogue& catalogue) {
    std::array<Piece, 3> dealt;
    const auto kinds = static_cast<std::uint32_t>(catalogue.size());
    for (Piece& piece : dealt) piece.kind = static_cast<int>(Below(kinds));
    for (Piece& piece : dealt) {
        const Catalogue::Kind& kind = catalogue[piece.kind];
        piece.colour = kind.colour;
        if (kind.turnCycle != 0)
            piece.turns = static_cast<int>(Below(static_cast<std::uint32_t>(kind.turnCycle) + 1));
    }
    return dealt;
}

}  // namespace rules
