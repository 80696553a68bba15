#include "platform/Input.h"

#include "platform/Engine.h"
#include "platform/Guard.h"
#include "platform/Widgets.h"

namespace eng {

Behaviour* FindPointerHandler(Object* start, unsigned kind) {
    for (Object* o = start; o; o = o->parent()) {
        for (const auto& b : o->behaviours()) {
            if (b->IsAlive() && b->isActiveAndEnabled() && (b->pointerEvents() & kind)) {
                return b.get();
            }
        }
    }
    return nullptr;
}

namespace {

bool TakesRays(const Object& o) {
    for (const auto& b : o.behaviours()) {
        if (!b->IsAlive() || !b->isActiveAndEnabled()) continue;
        if (b->isGraphic() && static_cast<const Graphic&>(*b).raycastTarget) return true;
    }
    return false;
}

// Walks the tree in drawing order; the last hit is the topmost. The point comes down in
// each parent's space with the parent's rectangle, so every object is placed once.
void RaycastIn(Object& o, Vec3 inParent, const Rect& parentRect, Object*& hit) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (const DisplayGroup* group = DisplayGroup::Of(o); group && !group->blocksRaycasts) return;
    const Vec3 local = o.FromParent(inParent, parentRect);
    const Rect rect = o.RectIn(parentRect);
    if (TakesRays(o) && rect.Contains(local.xy())) hit = &o;
    for (int i = 0; i < o.childCount(); ++i) RaycastIn(*o.child(i), local, rect, hit);
}

}  // namespace

Object* PointerInput::Raycast(Vec2 canvasPoint) const {
    Object* hit = nullptr;
    for (Object* r : engine_.roots()) RaycastIn(*r, {canvasPoint.x, canvasPoint.y, 0}, {}, hit);
    return hit;
}

void PointerInput::Focus(TextInput* field) {
    focusedText_ = Ref<TextInput>(field);
}
TextInput* PointerInput::focusedText() const {
    return focusedText_.get();
}

void PointerInput::TypeText(const std::string& utf8) {
    if (TextInput* t = focusedText()) t->text += utf8;
}

void PointerInput::Backspace() {
    TextInput* t = focusedText();
    if (!t || t->text.empty()) return;
    size_t cut = t->text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(t->text[cut]) & 0xC0) == 0x80) --cut;
    t->text.erase(cut);
}

void PointerInput::Press(Vec2 p, int id) {
    queue_.push_back({Kind::Press, p, id});
}
void PointerInput::Move(Vec2 p, int id) {
    queue_.push_back({Kind::Move, p, id});
}
void PointerInput::Release(Vec2 p, int id) {
    queue_.push_back({Kind::Release, p, id});
}

void PointerInput::DispatchQueued() {
    auto queue = std::move(queue_);
    queue_.clear();
    for (const Queued& q : queue) {
        switch (q.kind) {
            case Kind::Press:
                OnPress(q.point, q.id);
                break;
            case Kind::Move:
                OnMove(q.point, q.id);
                break;
            case Kind::Release:
                OnRelease(q.point, q.id);
                break;
        }
    }
}

PointerEvent PointerInput::MakeEvent(const Gesture& g, Vec2 p, int id) const {
    return PointerEvent{id, p, g.pressPoint, p - g.lastPoint};
}

void PointerInput::OnPress(Vec2 p, int id) {
    if (gestures_.count(id)) OnRelease(gestures_[id].lastPoint, id);  // a lost release
    Gesture g;
    g.pressPoint = p;
    g.lastPoint = p;
    Object* target = Raycast(p);
    g.downHandler = Ref<Behaviour>(FindPointerHandler(target, kPointerDown | kPointerUp));
    g.dragHandler = Ref<Behaviour>(FindPointerHandler(target, kBeginDrag | kDrag | kEndDrag));
    gestures_[id] = g;
    if (Behaviour* h = g.downHandler.get()) {
        Guard("OnPointerDown", h, [&] { h->OnPointerDown(MakeEvent(g, p, id)); });
    }
}

void PointerInput::OnMove(Vec2 p, int id) {
    auto it = gestures_.find(id);
    if (it == gestures_.end()) return;
    Gesture& g = it->second;
    if (!g.dragging) {
        if ((p - g.pressPoint).Magnitude() < dragThreshold()) return;
        g.dragging = true;
        if (Behaviour* h = g.dragHandler.get()) {
            Guard("OnBeginDrag", h, [&] { h->OnBeginDrag(MakeEvent(g, p, id)); });
        }
    }
    if (Behaviour* h = g.dragHandler.get()) {
        Guard("OnDrag", h, [&] { h->OnDrag(MakeEvent(g, p, id)); });
    }
    g.lastPoint = p;
}

void PointerInput::OnRelease(Vec2 p, int id) {
    auto it = gestures_.find(id);
    if (it == gestures_.end()) return;
    Gesture g = it->second;
    gestures_.erase(it);
    PointerEvent e = MakeEvent(g, p, id);
    if (Behaviour* h = g.downHandler.get()) Guard("OnPointerUp", h, [&] { h->OnPointerUp(e); });
    if (g.dragging) {
        if (Behaviour* h = g.dragHandler.get()) Guard("OnEndDrag", h, [&] { h->OnEndDrag(e); });
    }
}

}  // namespace eng
