#pragma once
#include "platform/Engine.h"

// The one-time check panel: its button grants 500 points without a combo bonus and lets
// level events above level 3 through from then on.
class Antifraud : public eng::Behaviour {
  public:
    void SetCheck();

  protected:
    void OnEnable() override;
};
