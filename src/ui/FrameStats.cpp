/*
 * Sums unscaled frame times and, about every half second, writes their rate, mean and maximum to
 * the label and starts over.
 */
#include "ui/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void FrameStats::Update() {
    double dt = engine().time().unscaledDeltaTime;
    seconds_ += dt;
    longest_ = std::max(longest_, dt);
    ++frames_;
    // The tolerance lets a sum that rounding left just under 0.5 close the window.
    if (seconds_ < kWindowSeconds - 1e-9) return;
    if (label) {
        char text[64];
        std::snprintf(text, sizeof text, "%d fps  %.1f ms  max %.1f",
                      static_cast<int>(std::lround(frames_ / seconds_)), 1000 * seconds_ / frames_,
                      1000 * longest_);
        label->text = text;
    }
    seconds_ = 0;
    longest_ = 0;
    frames_ = 0;
}
