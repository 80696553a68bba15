#pragma once

namespace eng {
class Engine;
}

namespace art {

// A board of every sprite the renderer paints, named, with the looks a block can take and a
// few texts, added over the scene (--showcase): for judging the art, and for screenshots
// that must show more than an empty scene.
void BuildShowcase(eng::Engine& engine);

}  // namespace art
