#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rules/Catalogue.h"
#include "rules/DealStream.h"
#include "rules/Grid.h"
#include "rules/Move.h"
#include "rules/Outcome.h"

namespace rules {

// A round of the game as a pure model: the board with its colours, the tray's three slots,
// the storage slot and the pieces taken out of it, rotate mode and the rotations left, the
// score, the deal stream, and whether the round is over. Moves change it only through
// Apply, which says what happened or why it will not; nothing here knows about drawing,
// time or storage.
class Round {
  public:
    static constexpr std::int64_t kMaxScore = 2147483647;  // the game counts in 32 bits
    static constexpr int kPointsPerLine = 10;
    static constexpr int kMostLoose = 16;

    // Where a round starts: a stream and the rotations the player has.
    struct Start {
        std::uint64_t seed = 0x5eed;
        std::uint64_t position = 0;
        int rotations = 0;
        bool rotateMode = false;
        bool operator==(const Start&) const = default;
    };
    // A round taken up at a given position (a stored game, a case arranged by hand).
    struct Position {
        Grid grid;
        std::array<std::optional<Piece>, 3> tray;
        std::optional<Piece> parked;
        std::vector<Piece> loose;
        std::int64_t score = 0;
        bool operator==(const Position&) const = default;
    };

    // A fresh round on an empty board; its first deal is made at once.
    Round(const Catalogue& catalogue, const Start& start, Grid board = Grid());
    // A round at a position: the tray is dealt only if it is empty.
    Round(const Catalogue& catalogue, const Start& start, Position position);

    Outcome Apply(const Move& move);

    const Catalogue& catalogue() const { return *catalogue_; }
    const Grid& grid() const { return position_.grid; }
    const std::optional<Piece>& tray(int slot) const {
        return position_.tray[static_cast<std::size_t>(slot)];
    }
    const std::optional<Piece>& parked() const { return position_.parked; }
    const std::vector<Piece>& loose() const { return position_.loose; }
    const Position& position() const { return position_; }
    // The piece a move's `from` names, if there is one.
    const Piece* PieceAt(int from) const;
    int PieceCount() const;
    std::int64_t score() const { return position_.score; }
    int rotationsLeft() const { return rotations_; }
    bool rotateMode() const { return rotateMode_; }
    bool over() const { return over_; }
    std::optional<int> bonus() const { return bonus_; }
    const DealStream& deals() const { return deals_; }
    int moves() const { return moves_; }

    // The piece's shape with `turns` quarter turns from its starting orientation.
    const Shape& ShapeOf(const Piece& piece, int turns = 0) const {
        return catalogue_->ShapeOf(piece.kind, piece.turns + turns);
    }
    // Whether the piece fits anywhere: as it lies, or in any orientation while rotate mode
    // is on.
    bool Fits(const Piece& piece) const;
    // Every drop the rules take for the piece at `from`: each place it fits, as it lies or in
    // any orientation while rotate mode is on. None when there is no piece there.
    std::vector<Move> Drops(int from) const;
    // At least two pieces and none fits: the end of a round.
    bool Stuck() const;

    // Edits of a position arranged outside the rules (a case set up by hand): the board and
    // the pieces are replaced, the score is kept; the tray is dealt if it is left empty and
    // whether the round is over is worked out afresh.
    void Rearrange(Position position);
    void SetRotations(int rotations);

  private:
    Outcome Place(const Move& move);
    Outcome Park(const Move& move);
    Outcome Take();
    Outcome SwitchRotateMode(bool on);
    Outcome ClaimBonus(int points);
    Outcome Grant(int points, int rotations);
    Refusal CheckPlace(const Move& move) const;
    void Remove(int from);
    void AddScore(std::int64_t points);
    void SetRotationsLeft(int value, Outcome* outcome);
    bool DealIfEmpty();
    void Settle(Outcome* outcome);

    const Catalogue* catalogue_;
    Position position_;
    DealStream deals_;
    int rotations_;
    bool rotateMode_;
    bool over_ = false;
    std::optional<int> bonus_;
    int moves_ = 0;
};

}  // namespace rules
