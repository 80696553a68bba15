#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

class GameUI;
class GameManager;

namespace app {

struct SceneOptions;

// The pieces of the scene, built in this order under the canvas.
struct SceneRefs {
    eng::Object* canvas = nullptr;
    GameUI* ui = nullptr;
    GameManager* game = nullptr;
    eng::Button* startButton = nullptr;
    eng::Button* playAgainButton = nullptr;
};

void BuildInGamePanel(eng::Engine& engine, SceneRefs& refs);
void BuildStartPanel(eng::Engine& engine, SceneRefs& refs);
void BuildEndPanel(eng::Engine& engine, SceneRefs& refs);
void BuildNoticePanels(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);
void BuildSystems(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);

}  // namespace app
