#include "ui/TimedMotion.h"

#include <limits>

float TimedMotion::Progress() const {
    // A zero duration must neither divide by zero nor give 0 / 0: no time yet means the
    // start, any time means past the end.
    if (duration > 0) return _timer / duration;
    return _timer > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

void TimedMotion::Update() {
    if (Progress() > 1) {
        ApplyEnd();
        engine().DestroyBehaviour(*this);
        return;
    }
    _timer += engine().time().deltaTime;
    ApplyAt(eng::Clamp01(Progress()));
}
