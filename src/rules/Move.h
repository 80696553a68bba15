#pragma once
#include <cstdint>

namespace rules {

// One thing a player does to a round, as plain data. Pieces are named by where they are:
// tray slot 0 to 2, the storage slot, or one of the pieces taken out of the storage slot and
// not yet put anywhere ("loose", numbered in the order they were taken).
struct Move {
    enum class Kind : std::uint8_t {
        Place,       // a piece with `turns` quarter turns from its start onto cell (x, y)
        Park,        // a tray or loose piece into the empty storage slot
        Take,        // the parked piece out of the storage slot
        RotateMode,  // rotate mode `on` or off
        Bonus,       // the end-of-round bonus of `points`
        Grant,       // points and rotations the game gives outside the rules of the round
    };
    static constexpr int kParked = 3;
    static constexpr int kFirstLoose = 4;
    static constexpr int Tray(int slot) { return slot; }
    static constexpr int Loose(int index) { return kFirstLoose + index; }

    Kind kind = Kind::Place;
    int from = 0;
    int turns = 0;
    int x = 0;
    int y = 0;
    bool on = false;
    int points = 0;
    int rotations = 0;

    static Move PlaceAt(int from, int turns, int x, int y) {
        return {Kind::Place, from, turns, x, y, false, 0, 0};
    }
    static Move ParkFrom(int from) { return {Kind::Park, from, 0, 0, 0, false, 0, 0}; }
    static Move TakeParked() { return {Kind::Take, kParked, 0, 0, 0, false, 0, 0}; }
    static Move SwitchRotateMode(bool on) { return {Kind::RotateMode, 0, 0, 0, 0, on, 0, 0}; }
    static Move ClaimBonus(int points) { return {Kind::Bonus, 0, 0, 0, 0, false, points, 0}; }
    static Move GrantOf(int points, int rotations) {
        return {Kind::Grant, 0, 0, 0, 0, false, points, rotations};
    }

    bool operator==(const Move&) const = default;
};

}  // namespace rules
