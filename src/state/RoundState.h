#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "rules/Round.h"

// What the board text leaves out of a round in progress: the colour of every board unit,
// the three tray pieces and the parked piece. Kept as one text under kKey beside the board
// text, and read back only when everything in it is in range and agrees with that board:
//
//   1|<cells>|<tray 1>|<tray 2>|<tray 3>|<storage>
//
// <cells> has one entry per board cell, in the board text's order, separated by commas:
// "-" for an empty cell, else the unit's colour as six hex digits (RRGGBB). A piece is "-"
// for an empty slot, else "key:turns:RRGGBB": its catalogue key, the quarter turns of its
// starting orientation (0..3) and the colour of its units.
struct RoundState {
    static constexpr const char* kKey = "RoundState";

    struct Piece {
        int key = 0;
        int turns = 0;
        eng::Color color{1, 1, 1, 1};
        bool operator==(const Piece&) const = default;
    };

    std::vector<std::optional<eng::Color>> cells;  // by board-text position
    std::array<std::optional<Piece>, 3> tray;
    std::optional<Piece> storage;

    bool operator==(const RoundState&) const = default;

    std::string Text() const;
    // Reads a stored text for a board of `cellCount` cells and a catalogue of `pieceKinds`
    // keys; nothing on any fault, with the reason in `why`.
    static std::optional<RoundState> Parse(const std::string& text, std::size_t cellCount,
                                           int pieceKinds, std::string& why);
    // Whether the coloured cells are exactly the filled ones of a board text.
    bool Matches(const std::string& boardText) const;

    // The round in play as this text keeps it: the storage slot holds the parked piece, or the
    // first one taken out of it.
    static RoundState Of(const rules::Round& round);
    // The position it describes on a board of width x height cells, with the given score.
    rules::Round::Position Position(int width, int height, std::int64_t score) const;
};
