#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The settings panel: the in-game controls show only while a round is in play; switches
// flip between 0 and 1, and the vibration switch sets the vibration flag (0 is on).
class SettingsUi : public eng::Behaviour {
  public:
    eng::Ref<eng::Object> homeButton;
    eng::Ref<eng::Object> rePlay;

    void OnOff(eng::Slider& slider);

  protected:
    void OnEnable() override;
};
