#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/Shape.h"

namespace rules {

// The kinds of piece a deal draws from, by key 0 to size() - 1: each with its layout, its
// colour (0xRRGGBB) and its turn cycle, and every orientation worked out once.
class Catalogue {
  public:
    struct Kind {
        std::string name;
        Shape layout;
        std::uint32_t colour = 0xffffff;
        int turnCycle = 0;            // further orientations: 0, 1 or 3
        std::array<Shape, 4> turned;  // the layout after 0 to 3 quarter turns
    };

    // The game's own fourteen pieces; key 3 is the single unit.
    static const Catalogue& Standard();
    // The end-of-round bonuses the reward slider can pay.
    static constexpr std::array<int, 4> kBonuses{500, 250, 100, 50};

    void Add(std::string name, const Shape& layout, std::uint32_t colour);
    int size() const { return static_cast<int>(kinds_.size()); }
    bool Has(int key) const { return key >= 0 && key < size(); }
    const Kind& operator[](int key) const { return kinds_[static_cast<std::size_t>(key)]; }
    // The layout of kind `key` turned `quarterTurns` times (any count, taken round the clock).
    const Shape& ShapeOf(int key, int quarterTurns) const {
        return kinds_[static_cast<std::size_t>(key)]
            .turned[static_cast<std::size_t>(quarterTurns & 3)];
    }

  private:
    std::vector<Kind> kinds_;
};

}  // namespace rules
