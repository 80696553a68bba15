// The stored board and the rest of the round beside it: a board text gives cells inside the
// board that write back to the same text, and a round text that reads writes back to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "state/BoardText.h"
#include "state/RoundState.h"

namespace {
constexpr int kSide = 8;         // the game's board
constexpr int kPieceKinds = 14;  // the catalogue's keys
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (auto filled = BoardText::FilledCells(text, kSide, kSide, why)) {
        Int2dArray cells(kSide, kSide);
        for (const eng::Vec2Int c : *filled) {
            if (c.x < 0 || c.x >= kSide || c.y < 0 || c.y >= kSide) std::abort();
            cells(c.x, c.y) = 1;
        }
        if (BoardText::Of(cells, kSide, kSide) != text) std::abort();
    }
    if (auto round = RoundState::Parse(text, kSide * kSide, kPieceKinds, why)) {
        auto again = RoundState::Parse(round->Text(), kSide * kSide, kPieceKinds, why);
        if (!again || !(*again == *round)) std::abort();
    }
    return 0;
}
