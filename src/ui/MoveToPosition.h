#pragma once
#include "ui/TimedMotion.h"

// Moves its object in world x and y from starPosition to endPosition, z held at 0.
class MoveToPosition : public TimedMotion {
  public:
    eng::Vec2 starPosition;
    eng::Vec2 endPosition;

  protected:
    void ApplyStart() override;
    void ApplyAt(float t) override;
    void ApplyEnd() override;
};
