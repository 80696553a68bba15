#pragma once
#include "ui/TimedMotion.h"

// Turns its object's local rotation from rotationStar to rotationEnd (normalised linear
// interpolation, the short way round).
class RotationTo : public TimedMotion {
  public:
    eng::Quat rotationStar;
    eng::Quat rotationEnd;

    // Back to the beginning of the interpolation from the next frame on; the start
    // rotation is not applied at once.
    void Reset() { _timer = 0; }

  protected:
    void ApplyStart() override;
    void ApplyAt(float t) override;
    void ApplyEnd() override;
};
