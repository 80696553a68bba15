#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The settings panel: the in-game controls show only while a round is in play; switches
// flip between 0 and 1, the vibration switch sets the vibration flag, the sound switch the
// sound setting and the colour-blind switch the colour aid (0 is on for all). Opened, the
// switches show the settings as they are.
class SettingsUi : public eng::Behaviour {
  public:
    eng::Ref<eng::Object> homeButton;
    eng::Ref<eng::Object> rePlay;
    eng::Ref<eng::Slider> vibrationSwitch;
    eng::Ref<eng::Slider> soundSwitch;
    eng::Ref<eng::Slider> colourAidSwitch;

    void OnOff(eng::Slider& slider);

  protected:
    void OnEnable() override;
};
