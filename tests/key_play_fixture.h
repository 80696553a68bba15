#pragma once
// The game scene played with the keys: the commands a backend sends for them, one a frame as
// a player presses them, and what the board shows of the lifted piece.
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "board/GUnit.h"
#include "board/KeyPlay.h"
#include "board/RoundKeeper.h"
#include "board/UnitColour.h"
#include "game_fixture.h"
#include "rules/Grid.h"

template <class Base = GameFixture>
class KeysOf : public Base {
  protected:
    using Command = eng::Command;

    KeyPlay& keys() {
        return eng::Found(this->board().gameObject().template GetBehaviour<KeyPlay>(), "KeyPlay");
    }
    RoundKeeper& keeper() { return this->board().keeper(); }

    void Press(std::initializer_list<Command> commands) {
        for (Command c : commands) {
            this->engine.SendCommand(c);
            this->engine.Step(Base::kStep);
        }
    }
    void Press(Command command, int times) {
        for (int k = 0; k < times; ++k) Press({command});
    }

    // The key that picks the piece at a move's `from`.
    static Command PickKey(int from) {
        return from == rules::Move::kParked
                   ? Command::PickParked
                   : static_cast<Command>(static_cast<int>(Command::PickFirst) + from);
    }

    // Brings the lifted piece's first unit onto `to` with the arrow keys; false when the keys
    // cannot get it there.
    [[nodiscard]] bool ArrowTo(eng::Vec2Int to) {
        for (int k = 0; k < 32 && !(keys().at() == to); ++k) {
            const eng::Vec2Int at = keys().at();
            Press({at.x < to.x   ? Command::Right
                   : at.x > to.x ? Command::Left
                   : at.y < to.y ? Command::Up
                                 : Command::Down});
        }
        return keys().at() == to;
    }

    // What the board shows of a piece over it: the lit cells (bit i + j * width), and how many
    // of the board's and of the piece's units are highlighted.
    struct Preview {
        std::uint64_t lit = 0;
        int boardUnits = 0;
        int pieceUnits = 0;
        bool operator==(const Preview&) const = default;
    };

    static bool Highlighted(GUnit* unit) {
        const eng::Image* image = unit ? unit->template GetBehaviour<eng::Image>() : nullptr;
        return image && image->sprite.starts_with("unit_high");
    }

    Preview Shown(GShap& piece) {
        Preview p;
        GMatrix& b = this->board();
        for (int i = 0; i < b.mColumn; ++i) {
            for (int j = 0; j < b.mRow; ++j) {
                if (b.cells(i, j)->selected()) p.lit |= std::uint64_t{1} << (i + j * b.mColumn);
                p.boardUnits += Highlighted(b.blockPrincipal->GetUnit(i, j)) ? 1 : 0;
            }
        }
        for (auto& unit : piece.gUnits()) p.pieceUnits += Highlighted(unit.get()) ? 1 : 0;
        return p;
    }

    // What the rules say the board shows for `shape` at (x, y): its footprint lit when it fits,
    // and the units of every line the drop completes highlighted.
    static Preview Predicted(const rules::Grid& grid, const rules::Shape& shape, int x, int y) {
        Preview p;
        if (!grid.Fits(shape, x, y)) return p;
        p.lit = grid.Footprint(shape, x, y);
        rules::Grid after = grid;
        after.Fill(p.lit, 0);
        const std::uint64_t lines = after.FullLines().cells;
        p.boardUnits = std::popcount(lines & ~p.lit);
        p.pieceUnits = std::popcount(lines & p.lit);
        return p;
    }

    static std::string Describe(const Preview& p) {
        return "lit " + std::to_string(p.lit) + ", highlighted " + std::to_string(p.boardUnits) +
               " + " + std::to_string(p.pieceUnits);
    }

    // Whether the piece comes to rest in its place within a second, as a player sees it.
    [[nodiscard]] bool ComesToRest(const GShap& piece) {
        return this->StepUntil([&] { return AtRest(piece); }, 60);
    }

    // A piece resting in its place (glided back, at rest size, not lifted).
    bool AtRest(const GShap& piece) {
        const eng::Vec2 at = piece.gameObject().position().xy();
        return !piece.liftedByKeys() && !piece._onDrag &&
               (at - piece._position).SqrMagnitude() < 0.25f &&
               std::abs(piece.gameObject().localScale().x - GShap::ShapStarScale) < 1e-3f;
    }
};
