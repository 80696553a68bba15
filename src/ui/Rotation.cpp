#include "ui/Rotation.h"

#include <cmath>

void Rotation::Update() {
    float dt = engine().time().deltaTime;
    if (dt == 0) return;
    eng::Object& o = gameObject();
    eng::Quat q = o.localRotation() * eng::Quat::Euler(rotation * dt);
    // Renormalise: a spinner runs for the whole game and rounding would slowly skew it.
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0) q = {q.x / len, q.y / len, q.z / len, q.w / len};
    o.set_localRotation(q);
}
