/*
 * Supplies the poses for TimedMotion's run; only the end is set without blending from t.
 */
#include "ui/RotationTo.h"

void RotationTo::ApplyStart() {
    gameObject().set_localRotation(rotationStar);
}

void RotationTo::ApplyAt(float t) {
    gameObject().set_localRotation(eng::Quat::Nlerp(rotationStar, rotationEnd, t));
}

void RotationTo::ApplyEnd() {
    gameObject().set_localRotation(rotationEnd);
}
