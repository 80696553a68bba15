#include "board/GUnit.h"

#include "board/SpritInable.h"

void GUnit::set_disable(bool value) {
    if (auto* look = GetBehaviour<SpritInable>()) look->set_IsInable(value);
}

void GUnit::set_rightPlace(bool value) {
    if (auto* look = GetBehaviour<SpritInable>()) look->set_IsHigh(value);
}

void GUnit::Start() {
    set_disable(true);
}
