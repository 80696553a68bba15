/*
 * Behaviour behind the interactive widgets: changes and presses come in through setters and
 * pointer events, and go out to listener lists. Each list is copied before it is called, so
 * listeners may add or remove entries meanwhile.
 */
#include "platform/Widgets.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Input.h"

namespace eng {

void Slider::set_value(float v) {
    v = Clamp01(v);
    // An unchanged value notifies nobody, so a listener that writes the same value back doesn't
    // recurse.
    if (v == value_) return;
    value_ = v;
    auto listeners = onValueChanged;
    for (auto& l : listeners) l(v);
}

void Button::Click() {
    if (!interactable_ || !isActiveAndEnabled()) return;
    auto listeners = onClick;  // a listener may change the list
    // Tells after each call whether a listener destroyed this button; if so, the remaining
    // listeners are skipped.
    Ref<Button> self(this);
    for (auto& l : listeners) {
        l();
        if (!self) return;
    }
}

void Button::OnPointerDown(const PointerEvent&) {
    pressed_ = true;
}

void Button::OnPointerUp(const PointerEvent& e) {
    pressed_ = false;
    // The ray is cast again at the release point, so a press dragged off the button doesn't click.
    Object* hit = engine().input().Raycast(e.position);
    if (hit && hit->IsChildOf(gameObject())) Click();
}

bool TextInput::focused() const {
    return engine().input().focusedText() == this;
}
void TextInput::OnPointerDown(const PointerEvent&) {
    engine().input().Focus(this);
}
void TextInput::Submit() {
    auto listeners = onSubmit;  // a listener may change the list
    Ref<TextInput> self(this);
    for (auto& l : listeners) {
        l();
        if (!self) return;
    }
}

const DisplayGroup* DisplayGroup::Of(const Object& o) {
    for (const auto& b : o.behaviours()) {
        if (b->IsAlive() && b->drawRole() == DrawRole::Group) {
            // The cast relies on the role alone: no class but DisplayGroup may use
            // DrawRole::Group.
            return static_cast<const DisplayGroup*>(b.get());
        }
    }
    return nullptr;
}

bool Animator::GetBool(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second;
}

void Animator::SetBool(const std::string& name, bool value) {
    bool old = GetBool(name);
    params_[name] = value;
    // A missing parameter reads as false, so first setting one to false stores it without
    // notifying.
    if (old == value) return;
    auto listeners = listeners_;
    for (auto& l : listeners) l(name, value);
}

void EnsureTouchSize(Object& o, Vec2 least) {
    const Vec2 size = o.size();
    if (size.x >= least.x && size.y >= least.y) return;
    Object& pad = o.engine().CreateObject("TouchPad", &o);
    // Only the short side grows: 200 by 40 with a least of 132 by 132 gives a 200 by 132 pad,
    // reaching 66 above and below the middle.
    const Vec2 padSize{std::max(size.x, least.x), std::max(size.y, least.y)};
    pad.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f}, padSize * -0.5f, padSize * 0.5f);
    pad.AddBehaviour<Image>("rect", Color{1, 1, 1, 0}).raycastTarget = true;
}

}  // namespace eng
