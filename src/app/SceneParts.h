#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

class GameUI;
class GameManager;
class SliderScript;
class RewardPopUp;

namespace app {

struct SceneOptions;

// The pieces of the scene, built in this order under the canvas.
struct SceneRefs {
    eng::Object* canvas = nullptr;
    GameUI* ui = nullptr;
    GameManager* game = nullptr;
    eng::Button* startButton = nullptr;
    eng::Button* playAgainButton = nullptr;
    SliderScript* sliderScript = nullptr;  // the end screen's reward slider
    RewardPopUp* rewardPopUp = nullptr;
};

void BuildInGamePanel(eng::Engine& engine, SceneRefs& refs);
void BuildStartPanel(eng::Engine& engine, SceneRefs& refs);
void BuildEndPanel(eng::Engine& engine, SceneRefs& refs);
void BuildNoticePanels(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);
void BuildSystems(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);
// The reward popup's controls on its notice panel.
void BuildRewardPopUp(eng::Object& panel, SceneRefs& refs);
// The ad scheduler's references, the stub templates and, when the scene has ads, the house
// ads and the three network adapters. After the systems, so its ads draw over everything.
void BuildAds(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options);

}  // namespace app
