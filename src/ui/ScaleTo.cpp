/*
 * Supplies the scales for TimedMotion's run; t = 0.5 gives the halfway size.
 */
#include "ui/ScaleTo.h"

void ScaleTo::ApplyStart() {
    gameObject().set_localScale(starScale);
}

void ScaleTo::ApplyAt(float t) {
    gameObject().set_localScale(starScale + (endScale - starScale) * t);
}

void ScaleTo::ApplyEnd() {
    gameObject().set_localScale(endScale);
}
