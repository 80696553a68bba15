#pragma once
#include "platform/Engine.h"

// The level-up panel.
class CongratsUi : public eng::Behaviour {
  public:
    void CloseTab();
};
