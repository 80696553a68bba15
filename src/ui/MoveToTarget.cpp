/*
 * Steers an object toward a target whose position is read anew at each step.
 */
#include "ui/MoveToTarget.h"

void MoveToTarget::Update() {
    if (!target) {
        engine().DestroyBehaviour(*this);
        // The base update must not run: its steps dereference target.
        return;
    }
    TimedMotion::Update();
}

void MoveToTarget::ApplyStart() {
    gameObject().set_position({starPosition.x, starPosition.y, 0});
}

void MoveToTarget::ApplyAt(float t) {
    eng::Vec3 p = target->position();
    // The start's z is 0, so z is simply p.z * t.
    gameObject().set_position({starPosition.x + (p.x - starPosition.x) * t,
                               starPosition.y + (p.y - starPosition.y) * t, p.z * t});
}

void MoveToTarget::ApplyEnd() {
    gameObject().set_position(target->position());
}
