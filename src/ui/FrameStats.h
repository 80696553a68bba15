#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// A debugging aid: the frame rate and the frame time, mean and longest, over the last half
// second of real time, as "60 fps  16.7 ms  max 17.1".
class FrameStats : public eng::Behaviour {
  public:
    static constexpr double kWindowSeconds = 0.5;
    eng::Ref<eng::Label> label;

  protected:
    void Update() override;

  private:
    double seconds_ = 0;
    double longest_ = 0;
    int frames_ = 0;
};
