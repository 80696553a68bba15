#pragma once
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// The end screen's values: the final score and the gauge toward the next reward, which the
// HUD fills (InGame::SetEndGameGauge). It has no behaviour of its own.
class EndGame : public eng::Behaviour {
  public:
    eng::Ref<eng::Label> finalScore;
    eng::Ref<eng::Label> nextReward;  // points still needed for the next chest or the level end
    std::string boxSprite;            // sprite names the renderer knows
    std::string trophySprite;
    eng::Ref<eng::Slider> endGauge;  // 0 to 1 in steps of 0.01
    eng::Ref<eng::Image> image;      // shows boxSprite or trophySprite
    eng::Ref<eng::Behaviour> zoomButton;
    float maxEndGauge = 0;   // points of the current gauge segment
    float fillEndGauge = 0;  // points already in it

    ~EndGame() override;
};
