#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The end screen's reward popup: offers the bonus chosen on the reward slider; its claim
// control (bound in the scene to the ad scheduler's StartRewardAD) asks for a rewarded ad.
class RewardPopUp : public eng::Behaviour {
  public:
    eng::Ref<eng::Label> r_Text;
    eng::Ref<eng::Button> claimButton;

    void EnableRewardPopup(int reward);
    void CloseClaim();
};
