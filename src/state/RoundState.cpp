/*
 * Turns a round in progress into one line of text and back. Of copies the rules model into a
 * RoundState and Text writes it out; Parse reads such a text, Matches checks the result against
 * the board text, and Position gives the rules model something to begin from. Cells run in one
 * order throughout, all of column 0 first and then column 1. Parse refuses a faulty text as a
 * whole, so no half-read state reaches the caller.
 */
#include "state/RoundState.h"

#include "board/UnitColour.h"
#include "rules/Record.h"

namespace {

// Changing this makes Parse refuse every text stored before the change.
constexpr char kVersion[] = "1";
constexpr char kNone[] = "-";
constexpr std::size_t kParts = 6;  // version, cells, three tray slots, storage

std::string ColorText(eng::Color c) {
    return rules::ColourText(UnitColour::RgbOf(c));
}

std::optional<eng::Color> ParseColor(std::string_view text) {
    const std::optional<std::uint32_t> rgb = rules::ParseColour(text);
    if (!rgb) return std::nullopt;
    return UnitColour::Of(*rgb);
}

std::string PieceText(const std::optional<RoundState::Piece>& piece) {
    if (!piece) return kNone;
    return std::to_string(piece->key) + ":" + std::to_string(piece->turns) + ":" +
           ColorText(piece->color);
}

// Fills `out` from a piece entry; false (with the reason) when it is not one.
bool ParsePiece(std::string_view text, int pieceKinds, std::optional<RoundState::Piece>& out,
                std::string& why) {
    out.reset();
    if (text == kNone) return true;
    const std::vector<std::string_view> fields = rules::SplitText(text, ':');
    if (fields.size() != 3) {
        why = "a piece is not key:turns:colour";
        return false;
    }
    // All three fields are read before any is judged, and the reason names the first bad one in
    // the order key, turns, colour. With 12 kinds, key 11 passes and key 12 is refused.
    std::optional<int> key = rules::ParseSmallNumber(fields[0], 3);
    std::optional<int> turns = rules::ParseSmallNumber(fields[1], 1);
    std::optional<eng::Color> color = ParseColor(fields[2]);
    if (!key || *key >= pieceKinds) {
        why = "a piece's key is not in the catalogue";
    } else if (!turns || *turns > 3) {
        why = "a piece's turns are not 0 to 3";
    } else if (!color) {
        why = "a piece's colour is not six hex digits";
    } else {
        out = RoundState::Piece{*key, *turns, *color};
        return true;
    }
    return false;
}

}  // namespace

// SaveManager compares this text as a string with the stored one, so equal states must give equal
// texts.
std::string RoundState::Text() const {
    std::string out = kVersion;
    out += '|';
    for (std::size_t p = 0; p < cells.size(); ++p) {
        if (p > 0) out += ',';
        out += cells[p] ? ColorText(*cells[p]) : kNone;
    }
    for (const auto& piece : tray) out += "|" + PieceText(piece);
    out += "|" + PieceText(storage);
    return out;
}

std::optional<RoundState> RoundState::Parse(const std::string& text, std::size_t cellCount,
                                            int pieceKinds, std::string& why) {
    // Longer than the longest text this board can have: refused before it is split.
    if (text.size() > cellCount * 7 + 64) {
        // A cell takes six digits and a comma; the 64 covers the version, five bars and four
        // pieces. With 100 cells and three-digit keys the longest text has 699 + 6 + 48 = 753
        // characters, under the limit of 764.
        why = "too long";
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = rules::SplitText(text, '|');
    if (parts.size() != kParts || parts[0] != kVersion) {
        why = "not a round text of this version";
        return std::nullopt;
    }
    RoundState state;
    const std::vector<std::string_view> entries = rules::SplitText(parts[1], ',');
    if (entries.size() != cellCount) {
        why = std::to_string(entries.size()) + " cells for a board of " + std::to_string(cellCount);
        return std::nullopt;
    }
    for (std::string_view entry : entries) {
        if (entry == kNone) {
            state.cells.emplace_back();
        } else if (std::optional<eng::Color> color = ParseColor(entry)) {
            state.cells.push_back(color);
        } else {
            why = "a cell is neither - nor a colour";
            return std::nullopt;
        }
    }
    // The tray is in parts[2] to parts[4] and the storage in parts[5]; the count checked above
    // makes these indexes valid.
    for (std::size_t k = 0; k < state.tray.size(); ++k) {
        if (!ParsePiece(parts[2 + k], pieceKinds, state.tray[k], why)) return std::nullopt;
    }
    if (!ParsePiece(parts[5], pieceKinds, state.storage, why)) return std::nullopt;
    return state;
}

// Any character other than '1' counts as an empty cell, and only occupancy is compared, not
// colour.
bool RoundState::Matches(const std::string& boardText) const {
    if (boardText.size() != cells.size()) return false;
    for (std::size_t p = 0; p < cells.size(); ++p) {
        if ((boardText[p] == '1') != cells[p].has_value()) return false;
    }
    return true;
}

namespace {
std::optional<RoundState::Piece> StatePiece(const std::optional<rules::Piece>& piece) {
    if (!piece) return std::nullopt;
    return RoundState::Piece{piece->kind, piece->turns, UnitColour::Of(piece->colour)};
}
std::optional<rules::Piece> RulesPiece(const std::optional<RoundState::Piece>& piece) {
    if (!piece) return std::nullopt;
    return rules::Piece{piece->key, piece->turns, UnitColour::RgbOf(piece->color)};
}
}  // namespace

RoundState RoundState::Of(const rules::Round& round) {
    RoundState state;
    const rules::Grid& grid = round.grid();
    // The column is the outer loop, so cell (i, j) lands at i * height + j; Position relies on
    // this.
    for (int i = 0; i < grid.width(); ++i) {
        for (int j = 0; j < grid.height(); ++j) {
            if (grid.Filled(i, j)) {
                state.cells.emplace_back(UnitColour::Of(grid.Colour(i, j)));
            } else {
                state.cells.emplace_back();
            }
        }
    }
    for (int k = 0; k < 3; ++k) state.tray[static_cast<std::size_t>(k)] = StatePiece(round.tray(k));
    state.storage = StatePiece(round.parked());
    // Position puts this piece back as the parked one; further loose pieces are not kept.
    if (!state.storage && !round.loose().empty()) state.storage = StatePiece(round.loose().front());
    return state;
}

rules::Round::Position RoundState::Position(int width, int height, std::int64_t score) const {
    rules::Round::Position position{rules::Grid(width, height), {}, {}, {}, score};
    for (std::size_t p = 0; p < cells.size(); ++p) {
        if (!cells[p]) continue;
        const int at = static_cast<int>(p);
        // With a height of 10, entry 23 is column 2, row 3. The caller must pass the size the
        // cells were stored for, since another height would move units to other columns.
        position.grid.Set(at / height, at % height, true, UnitColour::RgbOf(*cells[p]));
    }
    for (std::size_t k = 0; k < 3; ++k) position.tray[k] = RulesPiece(tray[k]);
    position.parked = RulesPiece(storage);
    return position;
}
