#include "ui/Rotation.h"

void Rotation::Update() {
    float dt = engine().time().deltaTime;
    if (dt == 0) return;
    eng::Object& o = gameObject();
    o.set_localRotation(o.localRotation() * eng::Quat::Euler(rotation * dt));
}
