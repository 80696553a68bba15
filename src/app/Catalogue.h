#pragma once
#include "board/Int2dArray.h"
#include "rules/Shape.h"

namespace eng {
class Engine;
}

namespace app {

// A layout of the round's catalogue as the scene's pieces hold it.
Int2dArray LayoutOf(const rules::Shape& shape);

// Registers the templates the game loads by name: the "Shaps" folder of pieces
// ("Shap 0" ... "Shap n-1"), "generatorUnit", "vandrelDestroy", and the board cell.
void RegisterTemplates(eng::Engine& engine);

}  // namespace app
