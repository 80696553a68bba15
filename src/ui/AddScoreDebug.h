#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The debug panel's points: adds the number typed in its field.
class AddScoreDebug : public eng::Behaviour {
  public:
    eng::Ref<eng::TextInput> scoreToAdd;
    void AddScore();
};
