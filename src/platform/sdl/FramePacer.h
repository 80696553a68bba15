#pragma once

namespace sdl {

// Paces the window's frames: when the next one is due at the target rate, and how much real
// time each one steps. Times are seconds on any steady clock.
class FramePacer {
  public:
    static constexpr float kLongestStep = 0.1f;  // a stall (a dragged window) is not replayed
    static constexpr int kDefaultRate = 60;      // for a target rate of 0 or less

    static double Period(int targetFrameRate);

    // Seconds to wait, from `now`, until the next frame is due.
    double WaitSeconds(double now) const;
    // Begins a frame at `now`: the real time since the previous frame, at most kLongestStep.
    float BeginFrame(double now, int targetFrameRate);

  private:
    double last_ = -1;
    double due_ = -1;
};

}  // namespace sdl
