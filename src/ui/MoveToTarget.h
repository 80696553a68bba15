#pragma once
#include "ui/TimedMotion.h"

// Moves its object from starPosition toward another object, following it: every frame aims
// at the target's world position of that frame. A target that is gone ends the motion where
// the object stands.
class MoveToTarget : public TimedMotion {
  public:
    eng::Vec2 starPosition;
    eng::Ref<eng::Object> target;

  protected:
    void Update() override;
    void ApplyStart() override;
    void ApplyAt(float t) override;
    void ApplyEnd() override;
};
