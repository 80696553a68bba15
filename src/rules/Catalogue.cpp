/*
 * Builds the game's fixed set of pieces from drawings made of text rows. A kind's key is its place
 * in the table, and stored pieces name their kind by that key, so reordering the table would
 * change what they mean.
 */
#include "rules/Catalogue.h"

#include <stdexcept>
#include <utility>

namespace rules {

namespace {

struct Drawn {
    const char* name;
    std::initializer_list<std::string_view> rows;
};

// Eight hues, taken in turn by the pieces in key order.
constexpr std::uint32_t kPalette[] = {0xff6363, 0xffa64d, 0xffd652, 0x78d66e,
                                      0x4ac4de, 0x5a8cff, 0xaa78ff, 0xff78c8};

Catalogue MakeStandard() {
    const Drawn drawn[] = {
        {"bar 2", {"##"}},
        {"bar 3", {"###"}},
        {"bar 4", {"####"}},
        {"unit", {"#"}},
        {"bar 5", {"#####"}},
        {"square 2", {"##", "##"}},
        {"square 3", {"###", "###", "###"}},
        {"corner 3", {"#.", "##"}},
        {"corner 5", {"#..", "#..", "###"}},
        {"L", {"#.", "#.", "##"}},
        {"J", {".#", ".#", "##"}},
        {"T", {"###", ".#."}},
        {"S", {".##", "##."}},
        {"Z", {"##.", ".##"}},
    };
    Catalogue c;
    std::size_t k = 0;
    for (const Drawn& d : drawn) {
        Shape layout;
        if (!Shape::FromRows(d.rows, layout))
            throw std::logic_error(std::string("bad piece ") + d.name);
        // The ninth piece, "corner 5" with k = 8, takes the first hue again, the one "bar 2" has.
        c.Add(d.name, layout, kPalette[k++ % std::size(kPalette)]);
    }
    return c;
}

}  // namespace

const Catalogue& Catalogue::Standard() {
    // Built on the first call and shared by later ones.
    static const Catalogue standard = MakeStandard();
    return standard;
}

void Catalogue::Add(std::string name, const Shape& layout, std::uint32_t colour) {
    Kind kind;
    kind.name = std::move(name);
    kind.layout = layout;
    kind.colour = colour;
    kind.turnCycle = layout.TurnCycle();
    // All four entries are filled even for a shorter turn cycle, since ShapeOf indexes them with
    // any count masked to 0 to 3.
    for (int q = 0; q < 4; ++q) kind.turned[static_cast<std::size_t>(q)] = layout.Turned(q);
    kinds_.push_back(std::move(kind));
}

}  // namespace rules
