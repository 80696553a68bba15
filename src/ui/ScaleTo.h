#pragma once
#include "ui/TimedMotion.h"

// Scales its object's local scale from starScale to endScale, per component.
class ScaleTo : public TimedMotion {
  public:
    eng::Vec3 starScale;
    eng::Vec3 endScale;

    // Back to the beginning of the interpolation from the next frame on; the start scale is
    // not applied at once.
    void Reset() { _timer = 0; }

  protected:
    void ApplyStart() override;
    void ApplyAt(float t) override;
    void ApplyEnd() override;
};
