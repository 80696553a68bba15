#include "board/SpritInable.h"

void SpritInable::set_IsInable(bool value) {
    Show(value ? inableSpt : disableSpt);
}

void SpritInable::set_IsHigh(bool value) {
    Show(value ? highSpt : inableSpt);
}

void SpritInable::Show(const std::string& sprite) {
    if (eng::Image* target = image.get()) target->sprite = sprite;
}
