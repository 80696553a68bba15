#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/Catalogue.h"
#include "rules/Move.h"
#include "rules/Round.h"

namespace rules {

// Everything needed to play a round again: where it started (the deal stream's seed and
// position, the rotations and rotate mode, and the position it was taken up at when it did
// not start on an empty board), each move with the game time it was made at, and for a
// finished round the score the game counted. Kept as one line of JSON:
//
//   {"version":1,"seed":"7","deal":0,"rotations":4,"rotate":false,"width":8,"height":8,
//    "moves":[[1250,"place",0,0,3,4],[2100,"park",1],[2300,"take"],[2900,"rotate",true],
//             [3000,"place",4,1,0,0],[9000,"bonus",250],[9100,"grant",500,0]],
//    "score":1234}
//
// A move is [milliseconds, kind, ...]: "place" from, turns, x, y; "park" from; "take";
// "rotate" on; "bonus" points; "grant" points, rotations. `from` is 0-2 for the tray's slots,
// 3 for the storage slot, 4 and up for pieces taken out of it. A round taken up at a position
// also has "from": {"board": cells, "tray": [3 pieces], "parked": piece, "loose": [pieces],
// "score": n}, cells and pieces written as the stored round text writes them.
struct Record {
    static constexpr int kVersion = 1;
    static constexpr std::size_t kMaxText = 1 << 20;
    static constexpr std::size_t kMaxMoves = 20000;
    static constexpr std::uint64_t kMaxDealPosition = 10000000;
    static constexpr std::int64_t kMaxMilliseconds = 100LL * 24 * 3600 * 1000;

    struct Entry {
        std::int64_t ms = 0;
        Move move;
        bool operator==(const Entry&) const = default;
    };

    Round::Start start;
    int width = 8;
    int height = 8;
    std::optional<Round::Position> from;
    std::vector<Entry> moves;
    std::optional<std::int64_t> score;

    bool operator==(const Record&) const = default;

    std::string Text() const;
    // The same, from its moves' texts (MoveText, joined by commas) kept as they were made, so
    // that a long round's record is not written out afresh at every move.
    std::string TextWithMoves(const std::string& moveTexts) const;
    static std::string MoveText(const Entry& entry);
    // Reads a record that came from outside: every field is checked against `catalogue`;
    // nothing, with the reason, for a text that is not one.
    static std::optional<Record> Parse(std::string_view text, const Catalogue& catalogue,
                                       std::string& why);

    // The round where this record starts, before its first move.
    Round Begin(const Catalogue& catalogue) const;
};

// A record played again through the rules.
struct Replay {
    Round round;                         // after every move that was made
    std::size_t made = 0;                // moves made before the first refused one
    std::optional<std::size_t> refused;  // the first refused move, counted from 1
    Refusal why = Refusal::None;
    bool ok() const { return !refused; }
};
Replay PlayBack(const Record& record, const Catalogue& catalogue);

// The texts of the stored round: a cell "-" or RRGGBB, a piece "-" or key:turns:RRGGBB.
std::string ColourText(std::uint32_t colour);
std::optional<std::uint32_t> ParseColour(std::string_view text);
std::string PieceText(const std::optional<Piece>& piece);
// A decimal number of at most `digits` digits and nothing else.
std::optional<int> ParseSmallNumber(std::string_view text, std::size_t digits);
// The parts between separators; one empty part for an empty text.
std::vector<std::string_view> SplitText(std::string_view text, char separator);
// Nothing, with the reason, for a text that is not a piece of the catalogue.
bool ParsePiece(std::string_view text, const Catalogue& catalogue, std::optional<Piece>& out,
                std::string& why);
// The board's cells in the board text's order (column by column, each from row 0 up),
// separated by commas.
std::string CellsText(const Grid& grid);
bool ParseCells(std::string_view text, Grid& grid, std::string& why);

}  // namespace rules
