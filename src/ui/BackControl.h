#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// Put on a panel: Back presses the panel's control that dismisses it (its close, "later" or
// "no thanks" button), as a tap on it would. The panel in front answers Back alone, even
// while that control cannot be used.
class BackControl : public eng::Behaviour {
  public:
    eng::Ref<eng::Button> button;

    bool OnCommand(eng::Command command) override;
};
