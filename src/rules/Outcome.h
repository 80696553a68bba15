#pragma once
#include <cstdint>
#include <string_view>

#include "rules/Grid.h"

namespace rules {

// Why a move is refused; None for a move that was made.
enum class Refusal : std::uint8_t {
    None,
    RoundOver,
    RoundNotOver,
    NoSuchPiece,
    NotATurnOfThePiece,
    TurnedWithoutRotateMode,
    NoRotationsLeft,
    OutsideTheBoard,
    CellsTaken,
    SlotTaken,
    TooManyOut,
    BonusClaimed,
    NotABonus,
    GrantOutOfRange,
};
std::string_view Why(Refusal refusal);

// The bonus of the points one drop scores (its units and its lines): from 10 points on they
// count `factor` times, the number of whole tens; from 30 on each further ten also gives a
// rotation.
struct Combo {
    static constexpr int kMaxRotations = 10000;
    int factor = 0;          // 0: no bonus
    std::int64_t extra = 0;  // points added to the drop's own
    int rotations = 0;
    static Combo Of(int points);
    bool operator==(const Combo&) const = default;
};

// What a move did.
struct Outcome {
    Refusal refusal = Refusal::None;
    bool ok() const { return refusal == Refusal::None; }

    std::uint64_t placed = 0;  // the cells the piece filled
    Grid::Lines lines;         // the lines it completed, cleared since
    int units = 0;
    int linePoints = 0;
    Combo combo;
    std::int64_t points = 0;  // everything the move scored
    bool rotationCharged = false;
    bool rotateModeOff = false;  // the move switched rotate mode off
    bool dealt = false;          // the tray was dealt anew
    bool over = false;           // the round ended with this move
};

}  // namespace rules
