/*
 * Passes a unit's state on to the SpritInable on its object, skipping the call when there is none.
 */
#include "board/GUnit.h"

#include "board/ColourMarks.h"
#include "board/SpritInable.h"
#include "state/GameManager.h"

void GUnit::set_disable(bool value) {
    if (SpritInable* l = look()) l->set_IsInable(value);
}

void GUnit::set_rightPlace(bool value) {
    if (SpritInable* l = look()) l->set_IsHigh(value);
}

SpritInable* GUnit::look() {
    // A kept look that is no longer alive is searched for again.
    if (SpritInable* kept = look_.get(); kept && kept->IsAlive()) return kept;
    look_ = GetBehaviour<SpritInable>();
    return look_.get();
}

// Reads the image's colour at the time of the call, so a later recolouring needs another call.
void GUnit::ShowMark() {
    SpritInable* l = look();
    if (!l) return;
    const eng::Image* image = l->image.get();
    static const std::string kNone;
    l->set_Mark(GameManager::ColourAid() && image ? ColourMarks::MarkOf(image->color) : kNone);
}

// Its colour is set by now (the piece or the board that made it).
void GUnit::Start() {
    ShowMark();
    set_disable(true);
}
