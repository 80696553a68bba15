#include "board/ColourMarks.h"

#include <algorithm>

#include "board/GUnit.h"
#include "board/UnitColour.h"
#include "rules/Catalogue.h"

namespace {

int Distance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff);
        sum += d * d;
    }
    return sum;
}

}  // namespace

const std::vector<std::uint32_t>& ColourMarks::Colours() {
    static const std::vector<std::uint32_t> colours = [] {
        std::vector<std::uint32_t> out;
        const rules::Catalogue& pieces = rules::Catalogue::Standard();
        for (int key = 0; key < pieces.size(); ++key) {
            if (std::find(out.begin(), out.end(), pieces[key].colour) == out.end())
                out.push_back(pieces[key].colour);
        }
        return out;
    }();
    return colours;
}

// One a colour, in the order of the colours; the sprite art paints them (platform/art). The
// pairs of colours that some eyes take for one another (red and green, blue and purple, ...)
// have marks that differ the most, as measured on blocks the size of the tray's.
const std::vector<std::string>& ColourMarks::Marks() {
    static const std::vector<std::string> marks = {"dot",     "ring", "triangle", "plus",
                                                   "corners", "bars", "cross",    "pillars"};
    return marks;
}

const std::string& ColourMarks::MarkOf(eng::Color colour) {
    const std::uint32_t rgb = UnitColour::RgbOf(colour);
    const std::vector<std::uint32_t>& colours = Colours();
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < colours.size(); ++k) {
        if (Distance(colours[k], rgb) < Distance(colours[nearest], rgb)) nearest = k;
    }
    return Marks()[nearest % Marks().size()];
}

void ColourMarks::ShowAll(eng::Engine& engine) {
    for (eng::Object* root : engine.roots()) {
        for (GUnit* unit : root->GetBehavioursInChildren<GUnit>(true)) unit->ShowMark();
    }
}
