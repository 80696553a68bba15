#include "platform/sdl/FramePacer.h"

#include <algorithm>

namespace sdl {

double FramePacer::Period(int targetFrameRate) {
    return 1.0 / (targetFrameRate > 0 ? targetFrameRate : kDefaultRate);
}

double FramePacer::WaitSeconds(double now) const {
    return due_ < 0 ? 0 : std::max(0.0, due_ - now);
}

float FramePacer::BeginFrame(double now, int targetFrameRate) {
    double period = Period(targetFrameRate);
    float step = last_ < 0 ? static_cast<float>(period)
                           : static_cast<float>(std::clamp(now - last_, 0.0, double(kLongestStep)));
    last_ = now;
    // Frames are due on a steady beat; after falling behind by more than a frame the beat
    // restarts rather than rushing to catch up.
    due_ = due_ < 0 ? now + period : due_ + period;
    if (due_ < now) due_ = now + period;
    return step;
}

}  // namespace sdl
