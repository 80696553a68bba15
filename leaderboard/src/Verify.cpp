#include "Verify.h"

#include "rules/Record.h"

namespace lb {

namespace {

constexpr int kBoardSide = 8;  // the game's board; a narrower one would score more per piece

Verdict Refuse(std::string why) {
    Verdict verdict;
    verdict.refusal = std::move(why);
    return verdict;
}

// Why the round's start is not the ticket's, or an empty text.
std::string CheckStart(const rules::Record& record, const RoundTerms& terms) {
    if (record.start.seed != terms.seed || record.start.position != 0) {
        return "the record is not for this ticket's seed";
    }
    if (record.from) return "the round does not start fresh";
    const int rotations = record.start.rotations;
    if (terms.daily ? rotations != terms.rotations
                    : rotations < 0 || rotations > terms.maxStartRotations) {
        return "the round starts with rotations the ticket does not give";
    }
    if (record.width != kBoardSide || record.height != kBoardSide) {
        return "the round is not on the game's board";
    }
    return "";
}

// Grants stand for what the game gives outside a round's rules: never points, and in a normal
// round a few rotations at a time (taking rotations away never helps).
bool GrantsAllowed(const rules::Record& record, bool daily) {
    const int most = daily ? 0 : kMostGrantedRotations;
    for (const rules::Record::Entry& entry : record.moves) {
        const rules::Move& move = entry.move;
        if (move.kind != rules::Move::Kind::Grant) continue;
        if (move.points != 0 || move.rotations > most) return false;
    }
    return true;
}

}  // namespace

Verdict VerifyRound(std::string_view text, const RoundTerms& terms) {
    const rules::Catalogue& pieces = rules::Catalogue::Standard();
    std::string why;
    std::optional<rules::Record> record = rules::Record::Parse(text, pieces, why);
    // The reader says why but for a missing version.
    if (!record) return Refuse("not a record: " + (why.empty() ? "it has no version" : why));
    if (std::string start = CheckStart(*record, terms); !start.empty()) return Refuse(start);
    if (!GrantsAllowed(*record, terms.daily)) {
        return Refuse("a grant is not a move of a verified round");
    }
    const rules::Replay replay = rules::PlayBack(*record, pieces);
    if (!replay.ok()) {
        return Refuse("move " + std::to_string(*replay.refused) +
                      " refused: " + std::string(rules::Why(replay.why)));
    }
    if (!replay.round.over()) return Refuse("the round is not over");
    if (record->score != replay.round.score()) {
        return Refuse("the score claimed is not the one the moves give");
    }
    Verdict verdict;
    verdict.score = replay.round.score();
    verdict.moves = record->moves.size();
    return verdict;
}

}  // namespace lb
