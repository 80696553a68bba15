/*
 * Both look setters end in Show, which records the look even without an image, so that set_Mark
 * can draw the same look again with other sprite names.
 */
#include "board/SpritInable.h"

void SpritInable::set_IsInable(bool value) {
    Show(value ? kNormal : kGrey);
}

void SpritInable::set_IsHigh(bool value) {
    Show(value ? kHigh : kNormal);
}

void SpritInable::set_Mark(const std::string& mark) {
    if (mark == mark_) return;
    mark_ = mark;
    // In the order of Look, which Show uses as the index.
    if (!mark_.empty())
        marked_ = {inableSpt + "+" + mark, disableSpt + "+" + mark, highSpt + "+" + mark};
    Show(look_);
}

void SpritInable::Show(Look look) {
    look_ = look;
    eng::Image* target = image.get();
    if (!target) return;
    if (!mark_.empty()) {
        target->sprite = marked_[look];
        return;
    }
    target->sprite = look == kNormal ? inableSpt : look == kGrey ? disableSpt : highSpt;
}
