#pragma once
#include "platform/Object.h"
#include "platform/Widgets.h"

class GameUI;
class GameManager;
class SliderScript;
class RewardPopUp;
class DailyButton;

namespace app {

// The pieces of the scene that later builders wire to, filled in as they are built.
struct SceneRefs {
    eng::Object* canvas = nullptr;
    GameUI* ui = nullptr;
    GameManager* game = nullptr;
    DailyButton* dailyButton = nullptr;
    eng::Button* startButton = nullptr;
    eng::Button* playAgainButton = nullptr;
    SliderScript* sliderScript = nullptr;  // the end screen's reward slider
    RewardPopUp* rewardPopUp = nullptr;
};

}  // namespace app
