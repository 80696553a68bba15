#pragma once
#include <string>
#include <vector>

#include "board/Int2dArray.h"

namespace eng {
class Engine;
}

namespace app {

// One piece of the catalogue: its layout rows from the top down ('#' filled), as drawn.
struct PieceShape {
    std::string name;
    std::vector<std::string> rows;
};

// The pieces the tray deals, in key order (key 3 is the single unit).
const std::vector<PieceShape>& PieceShapes();
Int2dArray LayoutOf(const PieceShape& shape);

// Registers the templates the game loads by name: the "Shaps" folder of pieces
// ("Shap 0" ... "Shap n-1"), "generatorUnit", "vandrelDestroy", and the board cell.
void RegisterTemplates(eng::Engine& engine);

}  // namespace app
