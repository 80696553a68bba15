/*
 * Plays the rules of a round: each move is checked against the current state, then either refused
 * with nothing changed or carried out and described in an Outcome. Apply sends a move to its
 * handler, which changes the pieces, score and rotations and, where the board's state may matter,
 * ends in Settle. Settle deals when the tray is empty and then decides whether the round is over,
 * so it has to come after the other changes. Rotate mode is kept off whenever no rotations are
 * left, and the search for places that fit relies on this.
 */
#include "rules/Round.h"

#include <algorithm>
#include <utility>

namespace rules {

// The views point at string literals, so they stay valid for good. The last return serves values
// outside the enumeration.
std::string_view Why(Refusal refusal) {
    switch (refusal) {
        case Refusal::None:
            return "made";
        case Refusal::RoundOver:
            return "the round is over";
        case Refusal::RoundNotOver:
            return "the round is not over";
        case Refusal::NoSuchPiece:
            return "there is no piece there";
        case Refusal::NotATurnOfThePiece:
            return "the piece has no such turn";
        case Refusal::TurnedWithoutRotateMode:
            return "a turned piece needs rotate mode";
        case Refusal::NoRotationsLeft:
            return "no rotations are left";
        case Refusal::OutsideTheBoard:
            return "the piece would lie outside the board";
        case Refusal::CellsTaken:
            return "the piece would cover filled cells";
        case Refusal::SlotTaken:
            return "the storage slot is taken";
        case Refusal::TooManyOut:
            return "too many pieces are out of the storage slot";
        case Refusal::BonusClaimed:
            return "the bonus is claimed already";
        case Refusal::NotABonus:
            return "the reward slider pays no such bonus";
        case Refusal::GrantOutOfRange:
            return "the grant is out of range";
    }
    return "refused";
}

// The factor is the whole tens in the points, and extra is what must be added to reach points
// times factor. For 34 points the factor is 3, extra is 34 * 2 = 68 and the drop is worth 102; one
// rotation is earned, 3 - 2. From 10 to 19 the factor is 1 and adds nothing.
Combo Combo::Of(int points) {
    Combo combo;
    // Below ten the factor would come out as 0 and extra would be negative, taking the points away
    // again.
    if (points <= 9) return combo;
    combo.factor = points / 10;
    combo.extra = std::int64_t{points} * (combo.factor - 1);
    combo.rotations = std::clamp(combo.factor - 2, 0, kMaxRotations);
    return combo;
}

// The tray is passed on empty, which is what makes Settle deal the first pieces.
Round::Round(const Catalogue& catalogue, const Start& start, Grid board)
    : Round(catalogue, start, Position{std::move(board), {}, {}, {}, 0}) {}

// Only the catalogue's address is kept, so it must outlive the round. A start that asks for rotate
// mode without rotations gets it switched off.
Round::Round(const Catalogue& catalogue, const Start& start, Position position)
    : catalogue_(&catalogue),
      position_(std::move(position)),
      deals_(start.seed, start.position),
      rotations_(std::max(0, start.rotations)),
      rotateMode_(start.rotateMode && start.rotations > 0) {
    Settle(nullptr);
}

// The pointer leads into position_ and goes stale once that piece is removed or the loose list
// changes, so Place and Park copy the piece first. Numbers that name no piece, negative ones
// included, give null.
const Piece* Round::PieceAt(int from) const {
    if (from >= 0 && from < 3) {
        const auto& slot = position_.tray[static_cast<std::size_t>(from)];
        return slot ? &*slot : nullptr;
    }
    if (from == Move::kParked) return position_.parked ? &*position_.parked : nullptr;
    const int loose = from - Move::kFirstLoose;
    if (loose >= 0 && loose < static_cast<int>(position_.loose.size()))
        return &position_.loose[static_cast<std::size_t>(loose)];
    return nullptr;
}

int Round::PieceCount() const {
    int n = static_cast<int>(position_.loose.size()) + (position_.parked ? 1 : 0);
    for (const auto& slot : position_.tray) n += slot ? 1 : 0;
    return n;
}

bool Round::Fits(const Piece& piece) const {
    const Catalogue::Kind& kind = (*catalogue_)[piece.kind];
    // turnCycle is the highest turn to try, itself included: 0 means one orientation, 3 means
    // four. The rotations left need no look, since rotate mode is on only while there are some.
    const int turns = rotateMode_ ? kind.turnCycle : 0;
    for (int t = 0; t <= turns; ++t) {
        if (position_.grid.FitsAnywhere(ShapeOf(piece, t))) return true;
    }
    return false;
}

std::vector<Move> Round::Drops(int from) const {
    std::vector<Move> drops;
    const Piece* piece = PieceAt(from);
    if (!piece) return drops;
    const int turns = rotateMode_ ? (*catalogue_)[piece->kind].turnCycle : 0;
    for (int t = 0; t <= turns; ++t) {
        const Shape& shape = ShapeOf(*piece, t);
        // The bounds keep the whole shape on the board: a shape 3 wide on a board 8 wide is tried
        // at columns 0 to 5. Drops come out ordered by turn, then column, then row.
        for (int x = 0; x + shape.width() <= position_.grid.width(); ++x) {
            for (int y = 0; y + shape.height() <= position_.grid.height(); ++y) {
                if (position_.grid.Fits(shape, x, y)) drops.push_back(Move::PlaceAt(from, t, x, y));
            }
        }
    }
    return drops;
}

bool Round::Stuck() const {
    // A single piece that fits nowhere does not end the round.
    if (PieceCount() < 2) return false;
    for (const auto& slot : position_.tray) {
        if (slot && Fits(*slot)) return false;
    }
    if (position_.parked && Fits(*position_.parked)) return false;
    for (const Piece& piece : position_.loose) {
        if (Fits(piece)) return false;
    }
    return true;
}

Outcome Round::Apply(const Move& move) {
    switch (move.kind) {
        case Move::Kind::Place:
            return Place(move);
        case Move::Kind::Park:
            return Park(move);
        case Move::Kind::Take:
            return Take();
        case Move::Kind::RotateMode:
            return SwitchRotateMode(move.on);
        case Move::Kind::Bonus:
            return ClaimBonus(move.points);
        case Move::Kind::Grant:
            return Grant(move.points, move.rotations);
    }
    Outcome refused;
    // Reached only by a kind outside the enumeration, which is refused like a move without a
    // piece.
    refused.refusal = Refusal::NoSuchPiece;
    return refused;
}

// Changes nothing, so Place can return a refusal straight away. The order matters: the piece must
// exist before its turns are looked up, and the shape must lie on the board before its cells are
// compared.
Refusal Round::CheckPlace(const Move& move) const {
    if (over_) return Refusal::RoundOver;
    const Piece* piece = PieceAt(move.from);
    if (!piece) return Refusal::NoSuchPiece;
    if (move.turns < 0 || move.turns > (*catalogue_)[piece->kind].turnCycle)
        return Refusal::NotATurnOfThePiece;
    if (move.turns != 0 && !rotateMode_) return Refusal::TurnedWithoutRotateMode;
    if (move.turns != 0 && rotations_ < 1) return Refusal::NoRotationsLeft;
    const Shape& shape = ShapeOf(*piece, move.turns);
    const Grid& grid = position_.grid;
    if (move.x < 0 || move.y < 0 || move.x + shape.width() > grid.width() ||
        move.y + shape.height() > grid.height())
        return Refusal::OutsideTheBoard;
    if (!grid.Fits(shape, move.x, move.y)) return Refusal::CellsTaken;
    return Refusal::None;
}

Outcome Round::Place(const Move& move) {
    Outcome out;
    out.refusal = CheckPlace(move);
    if (!out.ok()) return out;
    // A copy, because Remove below empties the slot or shifts the list that the pointer leads
    // into.
    const Piece piece = *PieceAt(move.from);
    const Shape& shape = ShapeOf(piece, move.turns);
    Grid& grid = position_.grid;
    out.placed = grid.Footprint(shape, move.x, move.y);
    grid.Fill(out.placed, piece.colour);
    out.units = shape.Units();
    // Full lines are found after the piece is filled in and cleared together, so a cell shared by
    // two of them counts for both.
    out.lines = grid.FullLines();
    grid.Clear(out.lines.cells);
    out.linePoints = kPointsPerLine * out.lines.Count();
    // The combo works on cells and lines together. A piece of 4 units that fills 2 lines makes 4 +
    // 20 = 24, factor 2, extra 24, 48 points in all.
    out.combo = Combo::Of(out.units + out.linePoints);
    out.points = out.units + out.linePoints + out.combo.extra;
    AddScore(out.points);
    Remove(move.from);
    // The turn is paid before the combo's rotations come: the last rotation switches rotate
    // mode off even when the same drop earns more.
    if (move.turns != 0) {
        // A turned drop costs one rotation however far it was turned: 3 quarter turns cost the
        // same as 1.
        out.rotationCharged = true;
        SetRotationsLeft(rotations_ - 1, &out);
    }
    if (out.combo.rotations != 0) SetRotationsLeft(rotations_ + out.combo.rotations, &out);
    ++moves_;
    Settle(&out);
    return out;
}

Outcome Round::Park(const Move& move) {
    Outcome out;
    if (over_) {
        out.refusal = Refusal::RoundOver;
    } else if (move.from == Move::kParked || !PieceAt(move.from)) {
        out.refusal = Refusal::NoSuchPiece;
    } else if (position_.parked) {
        out.refusal = Refusal::SlotTaken;
    }
    if (!out.ok()) return out;
    position_.parked = *PieceAt(move.from);
    Remove(move.from);
    ++moves_;
    // Parking the last piece of the tray leaves it empty, so this brings a new deal.
    Settle(&out);
    return out;
}

Outcome Round::Take() {
    Outcome out;
    if (over_) {
        out.refusal = Refusal::RoundOver;
    } else if (!position_.parked) {
        out.refusal = Refusal::NoSuchPiece;
    } else if (static_cast<int>(position_.loose.size()) >= kMostLoose) {
        // The limit keeps loose numbers within the range that a record's moves may name.
        out.refusal = Refusal::TooManyOut;
    }
    if (!out.ok()) return out;
    // The piece joins at the end, so the pieces already out keep their numbers.
    position_.loose.push_back(*position_.parked);
    position_.parked.reset();
    ++moves_;
    Settle(&out);
    return out;
}

Outcome Round::SwitchRotateMode(bool on) {
    Outcome out;
    // Switching off is taken at any time, even after the round is over. Switching on costs no
    // rotation, but one must be left.
    if (on && over_) {
        out.refusal = Refusal::RoundOver;
    } else if (on && rotations_ < 1) {
        out.refusal = Refusal::NoRotationsLeft;
    }
    if (!out.ok()) return out;
    out.rotateModeOff = rotateMode_ && !on;
    rotateMode_ = on;
    ++moves_;
    // With rotate mode off fewer orientations count as fitting, so this switch alone can end the
    // round.
    Settle(&out);
    return out;
}

// Taken once, and only after the round is over. It moves no pieces, so there is nothing to settle.
Outcome Round::ClaimBonus(int points) {
    Outcome out;
    const auto& paid = Catalogue::kBonuses;
    if (!over_) {
        out.refusal = Refusal::RoundNotOver;
    } else if (bonus_) {
        out.refusal = Refusal::BonusClaimed;
    } else if (std::find(paid.begin(), paid.end(), points) == paid.end()) {
        out.refusal = Refusal::NotABonus;
    }
    if (!out.ok()) return out;
    bonus_ = points;
    out.points = points;
    AddScore(points);
    ++moves_;
    return out;
}

Outcome Round::Grant(int points, int rotations) {
    Outcome out;
    constexpr int kMost = 1000000000;
    if (points < -kMost || points > kMost || rotations < -kMost || rotations > kMost) {
        out.refusal = Refusal::GrantOutOfRange;
        return out;
    }
    out.points = points;
    AddScore(points);
    if (rotations != 0) SetRotationsLeft(rotations_ + rotations, &out);
    ++moves_;
    // A grant may also arrive after the end; it then changes score and rotations but brings no new
    // deal. Before the end, a negative one can use up the rotations, switch rotate mode off and
    // leave every piece stuck.
    if (!over_) Settle(&out);
    return out;
}

// `from` must name a piece that is there, as erasing past the end is undefined. A tray slot is
// left empty and the other slots keep their numbers, but loose pieces behind the removed one move
// down by one.
void Round::Remove(int from) {
    if (from >= 0 && from < 3) {
        position_.tray[static_cast<std::size_t>(from)].reset();
    } else if (from == Move::kParked) {
        position_.parked.reset();
    } else {
        position_.loose.erase(position_.loose.begin() + (from - Move::kFirstLoose));
    }
}

void Round::AddScore(std::int64_t points) {
    // The sum is made in 64 bits and then held to the signed 32-bit range: 2147483600 plus 100
    // stays at 2147483647. The outcome still reports the full points.
    position_.score = std::clamp(position_.score + points, -kMaxScore - 1, kMaxScore);
}

void Round::SetRotationsLeft(int value, Outcome* outcome) {
    // Running out switches rotate mode off, and gaining rotations later does not switch it on
    // again. The outcome's flag is only ever set here, not cleared.
    if (value <= 0) {
        if (rotateMode_ && outcome) outcome->rotateModeOff = true;
        rotateMode_ = false;
        value = 0;
    }
    rotations_ = value;
}

// Only the tray counts: one piece left there holds back the deal, while parked and loose pieces do
// not.
bool Round::DealIfEmpty() {
    for (const auto& slot : position_.tray) {
        if (slot) return false;
    }
    if (catalogue_->size() == 0) return false;
    const std::array<Piece, 3> dealt = deals_.Deal(*catalogue_);
    for (std::size_t k = 0; k < 3; ++k) position_.tray[k] = dealt[k];
    return true;
}

// After a move: a new deal when the tray is empty, and the end of the round when no piece
// fits. After an edit the end is worked out afresh, so that a position arranged anew can
// play on.
void Round::Settle(Outcome* outcome) {
    // The deal comes first, so that the new pieces are weighed when the end of the round is
    // decided.
    const bool dealt = DealIfEmpty();
    const bool stuck = Stuck();
    if (outcome) {
        outcome->dealt = dealt;
        // True only for the move that ended the round. After a move over_ can be set but not
        // cleared, so a finished round stays finished.
        outcome->over = stuck && !over_;
        over_ = over_ || stuck;
    } else {
        over_ = stuck;
    }
}

void Round::Rearrange(Position position) {
    // The score handed in is overwritten with the current one. The claimed bonus, the move count
    // and the rotations are left as they are.
    position.score = position_.score;
    position_ = std::move(position);
    Settle(nullptr);
}

void Round::SetRotations(int rotations) {
    SetRotationsLeft(rotations, nullptr);
    // Needed because losing the last rotation narrows what fits, which can end the round. An edit
    // may also reopen a finished one.
    Settle(nullptr);
}

}  // namespace rules
