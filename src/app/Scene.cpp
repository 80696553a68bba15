#include "app/Scene.h"

#include "platform/Engine.h"

namespace app {

void BuildScene(eng::Engine& engine, const SceneOptions&) {
    eng::Object& canvas = engine.CreateObject("Canvas");
    canvas.set_pivot({0, 0});
    canvas.SetSize({1080, 1920});
    canvas.set_localPosition({0, 0, 0});
}

void ResetGameStatics() {}

}  // namespace app
