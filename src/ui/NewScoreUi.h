/*
 * Holds one label for other code to fill in.
 */
#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The new-best panel.
class NewScoreUi : public eng::Behaviour {
  public:
    eng::Ref<eng::Label> newScore;
};
