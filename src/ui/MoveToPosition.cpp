/*
 * Places an object on the straight line between two fixed points; at t 0.25, x from 0 to 8 gives
 * 2.
 */
#include "ui/MoveToPosition.h"

void MoveToPosition::ApplyStart() {
    gameObject().set_position({starPosition.x, starPosition.y, 0});
}

void MoveToPosition::ApplyAt(float t) {
    eng::Vec2 p = starPosition + (endPosition - starPosition) * t;
    gameObject().set_position({p.x, p.y, 0});
}

void MoveToPosition::ApplyEnd() {
    gameObject().set_position({endPosition.x, endPosition.y, 0});
}
