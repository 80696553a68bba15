#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rules/Catalogue.h"
#include "rules/Round.h"

namespace rulestest {

// The standard catalogue's keys by name.
constexpr int kBar2 = 0, kBar3 = 1, kBar4 = 2, kUnit = 3, kBar5 = 4, kSquare2 = 5, kSquare3 = 6,
              kCorner3 = 7, kCorner5 = 8, kL = 9, kJ = 10, kT = 11, kS = 12, kZ = 13;
constexpr std::uint32_t kGrey = 0x808080;

inline const rules::Catalogue& Standard() {
    return rules::Catalogue::Standard();
}

// A board drawn as it looks, the top row first, '#' filled (in grey).
inline rules::Grid Board(const std::vector<std::string>& rowsTopDown) {
    const int h = static_cast<int>(rowsTopDown.size());
    const int w = static_cast<int>(rowsTopDown.front().size());
    rules::Grid grid(w, h);
    for (int r = 0; r < h; ++r) {
        for (int i = 0; i < w; ++i) {
            if (rowsTopDown[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)] == '#')
                grid.Set(i, h - 1 - r, true, kGrey);
        }
    }
    return grid;
}

inline std::vector<std::string> EmptyRows() {
    return std::vector<std::string>(8, "........");
}

inline rules::Piece PieceOf(int kind, int turns = 0) {
    return rules::Piece{kind, turns, Standard()[kind].colour};
}

// A round on the given board with the given pieces in the tray (none: an empty slot).
inline rules::Round RoundWith(const std::vector<std::string>& rows,
                              std::array<std::optional<int>, 3> tray, int rotations = 0,
                              bool rotateMode = false, std::optional<int> parked = std::nullopt) {
    rules::Round::Position position{Board(rows), {}, {}, {}, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        if (tray[k]) position.tray[k] = PieceOf(*tray[k]);
    }
    if (parked) position.parked = PieceOf(*parked);
    rules::Round::Start start;
    start.rotations = rotations;
    start.rotateMode = rotateMode;
    return rules::Round(Standard(), start, position);
}

}  // namespace rulestest
