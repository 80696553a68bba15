/*
 * Writes a round's record as JSON text and plays a record back, and holds the short text forms of
 * colours, pieces and boards together with their parsers. Text goes through MoveText for each
 * entry and hands the joined list to TextWithMoves, which wraps it in the header and the score.
 * The parsers report bad input by their return value, and those for pieces and cells also give a
 * reason in why. PlayBack takes its first position from Begin and applies the moves in order until
 * one is refused.
 */
#include "rules/Record.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace rules {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// ---- cells and pieces ----

std::string ColourText(std::uint32_t colour) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(6, '0');
    // Works from the last digit back, four bits at a time, so leading zeros stay: 0x00ff05 gives
    // "00ff05". Bits above the lowest 24 are dropped.
    for (int k = 5; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = kDigits[colour & 0xfu];
        colour >>= 4;
    }
    return out;
}

std::optional<std::uint32_t> ParseColour(std::string_view text) {
    // Exactly six digits keep the value within 24 bits. Upper case is read too, though ColourText
    // writes lower case.
    if (text.size() != 6) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

std::optional<int> ParseSmallNumber(std::string_view text, std::size_t digits) {
    // The digit limit also keeps the sum from overflowing, as long as callers ask for few digits;
    // they pass 3 and 1 here. Signs and spaces are refused, leading zeros are not.
    if (text.empty() || text.size() > digits) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last character to close the final part, so "a,,b" gives three parts
    // and an empty text gives one empty part. The parts are views into text and must not outlive
    // it.
    for (std::size_t p = 0; p <= text.size(); ++p) {
        if (p == text.size() || text[p] == separator) {
            parts.push_back(text.substr(start, p - start));
            start = p + 1;
        }
    }
    return parts;
}

std::string PieceText(const std::optional<Piece>& piece) {
    if (!piece) return "-";
    return std::to_string(piece->kind) + ":" + std::to_string(piece->turns) + ":" +
           ColourText(piece->colour);
}

bool ParsePiece(std::string_view text, const Catalogue& catalogue, std::optional<Piece>& out,
                std::string& why) {
    // Emptied first, so a failure leaves no piece behind. An empty out with a true result means
    // "-", no piece.
    out.reset();
    if (text == "-") return true;
    const std::vector<std::string_view> fields = SplitText(text, ':');
    if (fields.size() != 3) {
        why = "a piece is not key:turns:colour";
        return false;
    }
    const std::optional<int> key = ParseSmallNumber(fields[0], 3);
    const std::optional<int> turns = ParseSmallNumber(fields[1], 1);
    const std::optional<std::uint32_t> colour = ParseColour(fields[2]);
    // The key has to be checked before the turns, because the next test looks the kind up without
    // a range check.
    if (!key || !catalogue.Has(*key)) {
        why = "a piece's key is not in the catalogue";
    } else if (!turns || *turns > catalogue[*key].turnCycle) {
        why = "a piece's turns do not fit its shape";
    } else if (!colour) {
        why = "a piece's colour is not six hex digits";
    } else {
        out = Piece{*key, *turns, *colour};
        return true;
    }
    return false;
}

std::string CellsText(const Grid& grid) {
    std::string out;
    // Goes column by column, each from the bottom up, which is not the grid's bit order: a 2 by 2
    // board lists (0, 0), (0, 1), (1, 0), (1, 1). ParseCells relies on the same order.
    for (int i = 0; i < grid.width(); ++i) {
        for (int j = 0; j < grid.height(); ++j) {
            if (!out.empty()) out += ',';
            out += grid.Filled(i, j) ? ColourText(grid.Colour(i, j)) : "-";
        }
    }
    return out;
}

bool ParseCells(std::string_view text, Grid& grid, std::string& why) {
    // A cell takes at most six digits and a comma, so a longer text is refused before it is split
    // into a list of any length.
    if (text.size() > static_cast<std::size_t>(grid.cellCount()) * 7) {
        why = "the cells are too long";
        return false;
    }
    const std::vector<std::string_view> cells = SplitText(text, ',');
    if (cells.size() != static_cast<std::size_t>(grid.cellCount())) {
        why = std::to_string(cells.size()) + " cells for a board of " +
              std::to_string(grid.cellCount());
        return false;
    }
    // Parsed into a separate grid, so the caller's stays as it was when a cell is bad. The
    // caller's grid sets the size expected.
    Grid parsed(grid.width(), grid.height());
    for (std::size_t p = 0; p < cells.size(); ++p) {
        // With a height of 8, p = 19 is column 2, row 3.
        const int i = static_cast<int>(p) / grid.height();
        const int j = static_cast<int>(p) % grid.height();
        if (cells[p] == "-") continue;
        const std::optional<std::uint32_t> colour = ParseColour(cells[p]);
        if (!colour) {
            why = "a cell is neither - nor a colour";
            return false;
        }
        parsed.Set(i, j, true, *colour);
    }
    grid = parsed;
    return true;
}

// ---- the record's text ----

namespace {

const char* KindName(Move::Kind kind) {
    switch (kind) {
        case Move::Kind::Place:
            return "place";
        case Move::Kind::Park:
            return "park";
        case Move::Kind::Take:
            return "take";
        case Move::Kind::RotateMode:
            return "rotate";
        case Move::Kind::Bonus:
            return "bonus";
        case Move::Kind::Grant:
            return "grant";
    }
    return "?";
}

ordered MoveJson(const Record::Entry& entry) {
    const Move& m = entry.move;
    // Time and kind come first, then only the fields that kind uses: PlaceAt(0, 1, 3, 4) at ms
    // 1200 becomes [1200,"place",0,1,3,4].
    ordered out = ordered::array({entry.ms, KindName(m.kind)});
    switch (m.kind) {
        case Move::Kind::Place:
            out.insert(out.end(), {m.from, m.turns, m.x, m.y});
            break;
        case Move::Kind::Park:
            out.push_back(m.from);
            break;
        case Move::Kind::Take:
            break;
        case Move::Kind::RotateMode:
            out.push_back(m.on);
            break;
        case Move::Kind::Bonus:
            out.push_back(m.points);
            break;
        case Move::Kind::Grant:
            out.insert(out.end(), {m.points, m.rotations});
            break;
    }
    return out;
}

ordered PositionJson(const Round::Position& p) {
    ordered loose = ordered::array();
    for (const Piece& piece : p.loose) loose.push_back(PieceText(piece));
    // The JSON library makes an object of a braced list whose items are all pairs starting with a
    // string, and an array of the tray's three plain strings. The ordered type keeps the keys in
    // the order written here.
    return {{"board", CellsText(p.grid)},
            {"tray", {PieceText(p.tray[0]), PieceText(p.tray[1]), PieceText(p.tray[2])}},
            {"parked", PieceText(p.parked)},
            {"loose", loose},
            {"score", p.score}};
}

}  // namespace

std::string Record::MoveText(const Entry& entry) {
    return MoveJson(entry).dump();
}

std::string Record::Text() const {
    std::string list;
    for (const Entry& entry : moves) {
        // A move's text has at least its brackets, so an empty list can only mean the first move.
        if (!list.empty()) list += ',';
        list += MoveText(entry);
    }
    return TextWithMoves(list);
}

std::string Record::TextWithMoves(const std::string& moveTexts) const {
    ordered head = {{"version", kVersion},
                    {"seed", std::to_string(start.seed)},
                    {"deal", start.position},
                    {"rotations", start.rotations},
                    {"rotate", start.rotateMode},
                    {"width", width},
                    {"height", height}};
    if (from) head["from"] = PositionJson(*from);
    std::string text = head.dump();
    // The header always has its version, so what remains ends in a member and the comma before
    // "moves" is valid.
    text.pop_back();  // the closing brace: the moves and the score follow
    text += ",\"moves\":[" + moveTexts + "]";
    if (score) text += ",\"score\":" + std::to_string(*score);
    return text + "}";
}

Round Record::Begin(const Catalogue& catalogue) const {
    // A record with a starting position takes its board from there; width and height serve only a
    // round begun on an empty board.
    if (from) return Round(catalogue, start, *from);
    return Round(catalogue, start, Grid(width, height));
}

Replay PlayBack(const Record& record, const Catalogue& catalogue) {
    Replay replay{record.Begin(catalogue), 0, std::nullopt, Refusal::None};
    for (const Record::Entry& entry : record.moves) {
        const Outcome outcome = replay.round.Apply(entry.move);
        if (!outcome.ok()) {
            // Counted from 1: if the third move is refused, made is 2 and refused is 3. It stays
            // empty when every move is accepted. The record's own score is not compared here.
            replay.refused = replay.made + 1;
            replay.why = outcome.refusal;
            break;
        }
        ++replay.made;
    }
    return replay;
}

}  // namespace rules
