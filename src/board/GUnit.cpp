#include "board/GUnit.h"

#include "board/SpritInable.h"

void GUnit::set_disable(bool value) {
    if (SpritInable* l = look()) l->set_IsInable(value);
}

void GUnit::set_rightPlace(bool value) {
    if (SpritInable* l = look()) l->set_IsHigh(value);
}

SpritInable* GUnit::look() {
    if (SpritInable* kept = look_.get(); kept && kept->IsAlive()) return kept;
    look_ = GetBehaviour<SpritInable>();
    return look_.get();
}

void GUnit::Start() {
    set_disable(true);
}
