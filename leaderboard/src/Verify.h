#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lb {

// What a ticket lets a round be: its seed, and the rotations it may start with.
struct RoundTerms {
    std::uint64_t seed = 0;
    bool daily = false;
    int rotations = 0;          // daily: the rotations every player starts with
    int maxStartRotations = 0;  // normal: the most a player may bring
};

// A record checked against its ticket and played again through the rules.
struct Verdict {
    std::string refusal;  // empty: verified
    std::int64_t score = 0;
    std::size_t moves = 0;
    bool ok() const { return refusal.empty(); }
};

// The rotations a normal round may be granted at once (the game's rewards outside the round);
// a grant of points, or one in a daily round, is never part of a verified round.
constexpr int kMostGrantedRotations = 14;

// Reads the record's text (the game's own, rules::Record::Text) and refuses, with the reason
// the game logs: a text that is no record, a round not on the game's 8 by 8 board, not from
// the ticket's seed at its first deal, taken up at a position, starting with rotations the
// ticket does not give, with points granted outside the rules, with a move the rules refuse,
// that is not over, or whose claimed score is not the one its moves give.
Verdict VerifyRound(std::string_view text, const RoundTerms& terms);

}  // namespace lb
