/*
 * Hides the button's grandparent object through its group alpha while the pointer is down; without
 * a grandparent a press does nothing.
 */
#include "ui/ZoomButton.h"

#include "platform/Widgets.h"

void ZoomButton::SetScreenAlpha(float alpha) {
    eng::Object* parent = gameObject().parent();
    eng::Object* screen = parent ? parent->parent() : nullptr;
    if (!screen) return;
    screen->GetOrAddBehaviour<eng::DisplayGroup>().alpha = alpha;
}

void ZoomButton::OnPointerDown(const eng::PointerEvent&) {
    SetScreenAlpha(0);
}

void ZoomButton::OnPointerUp(const eng::PointerEvent&) {
    SetScreenAlpha(1);
}
