#pragma once
#include "platform/Engine.h"

// The shared run of the timed motion behaviours: the start value before the first frame,
// then a linear interpolation over `duration` seconds of scaled time, then the exact end
// value, and the behaviour removes itself from its object (the object stays).
//
// The end test comes before the timer advances, so the last interpolated frame already
// shows the end value and the removal follows one frame later.
class TimedMotion : public eng::Behaviour {
  public:
    float duration = 0;  // seconds; 0 or less reaches the end on the first frame that has time
    float _timer = 0;    // seconds elapsed

  protected:
    void Start() override { ApplyStart(); }
    void Update() override;

    virtual void ApplyStart() = 0;
    virtual void ApplyAt(float t) = 0;
    virtual void ApplyEnd() = 0;

  private:
    float Progress() const;
};
