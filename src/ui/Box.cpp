/*
 * Tells the chest's animator once that it is open; while none is found, the search is repeated
 * each frame.
 */
#include "ui/Box.h"

void Box::Update() {
    if (isOpen != 1 || shownOpen_) return;
    if (eng::Animator* a = animator()) {
        a->SetBool("isOpenBool", true);
        shownOpen_ = eng::Ref<eng::Animator>(a);
    }
}

eng::Animator* Box::animator() const {
    if (auto* own = GetBehaviour<eng::Animator>()) return own;
    return gameObject().GetBehaviourInChildren<eng::Animator>(true);
}
