#pragma once

namespace eng {
class Engine;
}

namespace app {

// Builds the game's scene in the engine: the canvas, its objects and the templates.
void BuildScene(eng::Engine& engine);

}  // namespace app
