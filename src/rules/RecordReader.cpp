// Record::Parse: a record comes from outside (a stored game, a file, a client), so every
// field is checked here, where it enters, before the rules see it.
#include <nlohmann/json.hpp>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "rules/Record.h"

namespace rules {

using nlohmann::json;

namespace {

// A valid record opens at most three levels at once: the record, "from" or "moves", then one list
// inside it. The rest of the allowance is room for keys that the reader does not know and passes
// over.
constexpr int kMaxDepth = 5;  // record, moves, a move; from, its lists

// Nesting is counted on the text itself, before a parser would recurse into it.
bool Shallow(std::string_view text) {
    // Stray closing brackets can take the depth below zero. Balance is not judged here, because
    // the parser stops with an error at the first closer that matches nothing.
    int depth = 0;
    bool inString = false;
    for (std::size_t p = 0; p < text.size(); ++p) {
        const char c = text[p];
        if (inString) {
            if (c == '\\') {
                // The character after a backslash is skipped, so that an escaped quote does not
                // end the string and brackets after it are not counted. A backslash at the very
                // end moves p past the size, which ends the loop.
                ++p;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// JSON without repeated keys, or nothing.
std::optional<json> ParseStrict(std::string_view text, bool& repeated) {
    // One set of keys for each object still open, the innermost last. "score" may therefore stand
    // both in the record and in its "from", but not twice in either.
    std::vector<std::set<std::string>> keys;
    repeated = false;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key && !keys.empty()) {
            // The library lets a later value replace an earlier one under the same key without a
            // word, so the repeat has to be caught while parsing. It is only noted here, and the
            // answer is given once the parse has ended.
            if (!keys.back().insert(parsed.get<std::string>()).second) repeated = true;
        }
        // True keeps the value just parsed; false would drop it from the result.
        return true;
    };
    // The last argument turns exceptions off, so a malformed text comes back as a discarded value.
    json parsed = json::parse(text.begin(), text.end(), watch, false);
    if (parsed.is_discarded() || repeated) return std::nullopt;
    return parsed;
}

// Walks the parsed JSON into a Record. Each step returns false at the first fault, with the reason
// in why_, and may leave the record half filled, so a caller must drop it on failure. Both
// references have to outlive the reader.
class Reader {
  public:
    Reader(const Catalogue& catalogue, std::string& why) : catalogue_(catalogue), why_(why) {}

    bool Read(const json& j, Record& out);

  private:
    bool Fail(std::string why) {
        why_ = std::move(why);
        return false;
    }
    bool Int(const json& j, const char* what, std::int64_t lo, std::int64_t hi, std::int64_t& out);
    // The cast is checked by nothing but lo and hi, so a caller must choose bounds that T can
    // hold. On failure out keeps its old value.
    template <class T>
    bool IntAs(const json& j, const char* what, std::int64_t lo, std::int64_t hi, T& out) {
        std::int64_t v = 0;
        if (!Int(j, what, lo, hi, v)) return false;
        out = static_cast<T>(v);
        return true;
    }
    bool Seed(const json& j, std::uint64_t& out);
    bool Start(const json& j, Record& out);
    bool From(const json& j, Record& out);
    bool Pieces(const json& list, std::size_t most, std::vector<std::optional<Piece>>& out);
    bool Moves(const json& list, Record& out);
    bool ReadMove(const json& m, Record::Entry& entry);

    const Catalogue& catalogue_;
    std::string& why_;
};

// Both bounds are inclusive. A number written with a point or an exponent, such as 1.0 or 1e3, is
// held as floating point and refused even when its value is whole.
bool Reader::Int(const json& j, const char* what, std::int64_t lo, std::int64_t hi,
                 std::int64_t& out) {
    if (!j.is_number_integer()) return Fail(std::string(what) + " is not a whole number");
    // Whole numbers without a minus sign are held unsigned. Without this test 9223372036854775808
    // would wrap to a negative value in the signed read below and could pass a range that allows
    // negatives.
    if (j.is_number_unsigned() &&
        j.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Fail(std::string(what) + " is out of range");
    const std::int64_t v = j.get<std::int64_t>();
    if (v < lo || v > hi) return Fail(std::string(what) + " is out of range");
    out = v;
    return true;
}

bool Reader::Seed(const json& j, std::uint64_t& out) {
    if (!j.is_string()) return Fail("the seed is not a text");
    const std::string& text = j.get_ref<const std::string&>();
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros are accepted
    // within that length.
    if (text.empty() || text.size() > 20) return Fail("the seed is not a number");
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return Fail("the seed is not a number");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. With v at
        // 1844674407370955161 a last digit of 5 gives a limit equal to v and passes, while 6
        // lowers the limit by one and fails.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return Fail("the seed is past 64 bits");
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

bool Reader::Start(const json& j, Record& out) {
    std::int64_t version = 0;
    if (!j.contains("version") || !Int(j["version"], "the version", 0, 1000, version)) return false;
    // Checked before the other fields, so that a record of another version is refused for that and
    // not for a key it lacks.
    if (version != Record::kVersion) return Fail("not a record of this version");
    // Indexing a const object with a missing key is undefined in the library, so presence is
    // settled before any of these is read, "moves" included, which Read takes up later.
    for (const char* key : {"seed", "deal", "rotations", "rotate", "moves"}) {
        if (!j.contains(key)) return Fail(std::string("no ") + key);
    }
    if (!Seed(j["seed"], out.start.seed)) return false;
    if (!IntAs(j["deal"], "the deal position", 0, Record::kMaxDealPosition, out.start.position))
        return false;
    if (!IntAs(j["rotations"], "the rotations", 0, 1000000000, out.start.rotations)) return false;
    if (!j["rotate"].is_boolean()) return Fail("rotate is not true or false");
    out.start.rotateMode = j["rotate"].get<bool>();
    if (j.contains("width") && !IntAs(j["width"], "the width", 1, 32, out.width)) return false;
    if (j.contains("height") && !IntAs(j["height"], "the height", 1, 32, out.height)) return false;
    // Each side alone may be up to 32, so the two are judged together: 32 by 2 is 64 cells, 32 by
    // 3 is 96. This comes before From builds a grid of that size.
    if (!Grid::Allowed(out.width, out.height)) return Fail("a board of more than 64 cells");
    if (j.contains("score")) {
        std::int64_t score = 0;
        // The same range that Round::AddScore clamps to, so every score a round can reach is
        // accepted.
        if (!Int(j["score"], "the score", -Round::kMaxScore - 1, Round::kMaxScore, score))
            return false;
        out.score = score;
    }
    return true;
}

// `most` is only an upper limit, and shorter lists pass. Empty pieces are passed on as empty
// optionals, and From decides where they are allowed.
bool Reader::Pieces(const json& list, std::size_t most, std::vector<std::optional<Piece>>& out) {
    if (!list.is_array() || list.size() > most) return Fail("a list of pieces is not one");
    for (const json& item : list) {
        if (!item.is_string()) return Fail("a piece is not a text");
        std::optional<Piece> piece;
        if (!ParsePiece(item.get_ref<const std::string&>(), catalogue_, piece, why_)) return false;
        out.push_back(piece);
    }
    return true;
}

bool Reader::From(const json& j, Record& out) {
    if (!j.is_object()) return Fail("from is not an object");
    for (const char* key : {"board", "tray", "parked", "loose", "score"}) {
        if (!j.contains(key)) return Fail(std::string("from has no ") + key);
    }
    // The grid takes its size from the record, so Start must have read the width and height first.
    Round::Position position{Grid(out.width, out.height), {}, {}, {}, 0};
    if (!j["board"].is_string() ||
        !ParseCells(j["board"].get_ref<const std::string&>(), position.grid, why_))
        return why_.empty() ? Fail("from's board is not a text") : false;
    std::vector<std::optional<Piece>> tray, parked, loose;
    // The parked piece is wrapped in a list of one to go through the same checks. Success then
    // means exactly one entry, which is why front() below needs no test.
    if (!Pieces(j["tray"], 3, tray) || !Pieces(json::array({j["parked"]}), 1, parked) ||
        !Pieces(j["loose"], Round::kMostLoose, loose))
        return false;
    if (tray.size() != 3) return Fail("from's tray is not three slots");
    for (std::size_t k = 0; k < 3; ++k) position.tray[k] = tray[k];
    position.parked = parked.front();
    for (const auto& piece : loose) {
        // Loose pieces are numbered by their place in the list, with no notion of an empty slot,
        // unlike the tray and the storage slot.
        if (!piece) return Fail("a loose piece is empty");
        position.loose.push_back(*piece);
    }
    if (!Int(j["score"], "from's score", 0, Round::kMaxScore, position.score)) return false;
    out.from = std::move(position);
    return true;
}

// Checks form and ranges only. Whether a move can be made on the board is for Round to decide when
// it is applied.
bool Reader::ReadMove(const json& m, Record::Entry& entry) {
    if (!m.is_array() || m.size() < 2 || !m[1].is_string()) return Fail("a move is not a move");
    if (!Int(m[0], "a move's time", 0, Record::kMaxMilliseconds, entry.ms)) return false;
    const std::string& kind = m[1].get_ref<const std::string&>();
    Move& move = entry.move;
    // The last loose piece's number: with loose pieces counted from 4 and at most 16 of them, 19.
    constexpr std::int64_t kMostFrom = Move::kFirstLoose + Round::kMostLoose - 1;
    constexpr std::int64_t kMostPoints = 1000000000;
    // n counts the fields after the time and the kind, so "place" with 4 needs 6 entries. It has
    // to come before any m[2] or later, since reading past the end of a const array is undefined.
    auto arity = [&](std::size_t n) {
        return m.size() == n + 2 ? true : Fail("a " + kind + " move has the wrong fields");
    };
    if (kind == "place") {
        move.kind = Move::Kind::Place;
        return arity(4) && IntAs(m[2], "a piece", 0, kMostFrom, move.from) &&
               IntAs(m[3], "a turn", 0, 3, move.turns) && IntAs(m[4], "a column", 0, 31, move.x) &&
               IntAs(m[5], "a row", 0, 31, move.y);
    }
    if (kind == "park") {
        move.kind = Move::Kind::Park;
        return arity(1) && IntAs(m[2], "a piece", 0, kMostFrom, move.from);
    }
    if (kind == "take") {
        move = Move::TakeParked();
        return arity(0);
    }
    if (kind == "rotate") {
        move.kind = Move::Kind::RotateMode;
        if (!arity(1)) return false;
        if (!m[2].is_boolean()) return Fail("rotate is not true or false");
        move.on = m[2].get<bool>();
        return true;
    }
    if (kind == "bonus") {
        move.kind = Move::Kind::Bonus;
        // Only the size is checked here; Round::ClaimBonus compares the points with the bonuses
        // that are paid.
        return arity(1) && IntAs(m[2], "a bonus", -kMostPoints, kMostPoints, move.points);
    }
    if (kind == "grant") {
        move.kind = Move::Kind::Grant;
        // The same limits as in Round::Grant, so a grant read here is not refused there for its
        // range.
        return arity(2) && IntAs(m[2], "a grant", -kMostPoints, kMostPoints, move.points) &&
               IntAs(m[3], "a grant", -kMostPoints, kMostPoints, move.rotations);
    }
    return Fail("a move of an unknown kind");
}

bool Reader::Moves(const json& list, Record& out) {
    if (!list.is_array()) return Fail("the moves are not a list");
    if (list.size() > Record::kMaxMoves) return Fail("too many moves");
    out.moves.reserve(list.size());
    std::int64_t last = 0;
    for (const json& m : list) {
        Record::Entry entry;
        if (!ReadMove(m, entry)) return false;
        // Equal times are allowed, so several moves may share a millisecond. The first move passes
        // in any case, as no time is below 0.
        if (entry.ms < last) return Fail("a move goes back in time");
        last = entry.ms;
        out.moves.push_back(entry);
    }
    return true;
}

bool Reader::Read(const json& j, Record& out) {
    if (!j.is_object()) return Fail("not an object");
    if (!Start(j, out)) return false;
    if (j.contains("from") && !From(j["from"], out)) return false;
    return Moves(j["moves"], out);
}

}  // namespace

// The checks run from cheap to costly: size, then nesting, then the parse, then the fields. The
// record is returned only when all have passed, so a half-filled one never leaves this function.
std::optional<Record> Record::Parse(std::string_view text, const Catalogue& catalogue,
                                    std::string& why) {
    if (text.size() > kMaxText) {
        why = "the record is larger than " + std::to_string(kMaxText) + " bytes";
        return std::nullopt;
    }
    if (!Shallow(text)) {
        why = "the record nests too deep";
        return std::nullopt;
    }
    bool repeated = false;
    std::optional<json> parsed = ParseStrict(text, repeated);
    if (!parsed) {
        // The repeat is asked about first, so a text that repeats a key and then breaks off is
        // reported as repeating a key.
        why = repeated ? "a key is repeated" : "not JSON";
        return std::nullopt;
    }
    Record record;
    Reader reader(catalogue, why);
    if (!reader.Read(*parsed, record)) return std::nullopt;
    return record;
}

}  // namespace rules
