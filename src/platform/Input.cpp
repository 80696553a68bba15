/*
 * Turns reported presses, moves, releases and wheel turns into calls on scene behaviours. Reports
 * only join a queue; DispatchQueued replays them in order, finding the topmost object under the
 * point by a walk down the tree and its handler by a walk back up. A press stores the handlers it
 * found under the pointer id, so later moves and the release go to them wherever the pointer has
 * got to. Text editing bypasses the queue and changes the focused field at once.
 */
#include "platform/Input.h"

#include "platform/Engine.h"
#include "platform/Guard.h"
#include "platform/TypedText.h"
#include "platform/Widgets.h"

namespace eng {

// The search starts at the object itself, and a null start gives null. One bit shared with the
// mask is enough: asked for down or up, it accepts a behaviour that answers only one of them.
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

// One live, enabled graphic that wants rays is enough. The isGraphic test has to come before the
// cast, which checks nothing itself.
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
    // Returning here shuts out the whole subtree, not just the object that carries the group.
    if (const DisplayGroup* group = DisplayGroup::Of(o); group && !group->blocksRaycasts) return;
    const Vec3 local = o.FromParent(inParent, parentRect);
    const Rect rect = o.RectIn(parentRect);
    if (rect.Contains(local.xy()) && TakesRays(o)) hit = &o;  // the cheap test first
    // Children are tried even when the point misses this object, so one that sticks out of its
    // parent can still be hit.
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
    TextInput* field = focusedText_.get();
    // A disabled field is only reported as none here; the reference itself is dropped by
    // DispatchQueued or Unfocus.
    return field && field->isActiveAndEnabled() ? field : nullptr;
}

void PointerInput::TypeText(const std::string& utf8) {
    TextInput* t = focusedText();
    if (!t) return;
    const std::size_t held = CharacterCount(t->text);
    // Leaves before the subtraction below, which must not go under zero: with 12 characters held
    // and a limit of 10 there is no room to hand out.
    if (held >= t->maxLength) return;
    t->text += PrintableText(utf8, t->maxLength - held);
}

void PointerInput::ReplaceText(const std::string& utf8) {
    if (TextInput* t = focusedText()) t->text = PrintableText(utf8, t->maxLength);
}

void PointerInput::Submit() {
    if (TextInput* t = focusedText()) t->Submit();
}

// A press on anything but the focused field (or what it holds) takes the focus away.
void PointerInput::Unfocus(const Object* pressed) {
    TextInput* field = focusedText();
    if (!field) focusedText_.reset();
    // IsChildOf counts the object itself, so a press on the field or on a part inside it keeps the
    // focus, while a press on nothing drops it.
    if (field && !(pressed && pressed->IsChildOf(field->gameObject()))) focusedText_.reset();
}

void PointerInput::Backspace() {
    TextInput* t = focusedText();
    if (!t || t->text.empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a whole character
    // goes: for C3 A9 the cut moves from A9 to C3 and both bytes are erased.
    size_t cut = t->text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(t->text[cut]) & 0xC0) == 0x80) --cut;
    t->text.erase(cut);
}

void PointerInput::Press(Vec2 p, int id) {
    queue_.push_back({Kind::Press, p, id, {}});
}
void PointerInput::Move(Vec2 p, int id) {
    queue_.push_back({Kind::Move, p, id, {}});
}
void PointerInput::Release(Vec2 p, int id) {
    queue_.push_back({Kind::Release, p, id, {}});
}
void PointerInput::Wheel(Vec2 p, Vec2 notches) {
    // NaN is unequal to itself and becomes 0 here; both comparisons in Clamp would be false for it
    // and let it through. A turn of 50 becomes 20.
    auto bounded = [](float n) { return n == n ? Clamp(n, -kMostNotches, kMostNotches) : 0.0f; };
    notches = {bounded(notches.x), bounded(notches.y)};
    if (notches.x == 0 && notches.y == 0) return;
    queue_.push_back({Kind::Wheel, p, 0, notches});
}

void PointerInput::DispatchQueued() {
    if (focusedText_ && !focusedText()) focusedText_.reset();  // it left the scene
    // The queue is taken over before any handler runs, so input reported by a handler waits for
    // the next dispatch instead of growing the vector being walked.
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
            case Kind::Wheel:
                OnWheel(q.point, q.notches);
                break;
        }
    }
}

PointerEvent PointerInput::MakeEvent(const Gesture& g, Vec2 p, int id) const {
    // The delta is measured from lastPoint, so OnMove may update that only after its handlers have
    // been called.
    return PointerEvent{id, p, g.pressPoint, p - g.lastPoint};
}

void PointerInput::OnPress(Vec2 p, int id) {
    // The old gesture ends at its last known point, so its handlers get their closing calls before
    // the id is reused.
    if (gestures_.count(id)) OnRelease(gestures_[id].lastPoint, id);  // a lost release
    Gesture g;
    g.pressPoint = p;
    g.lastPoint = p;
    Object* target = Raycast(p);
    Unfocus(target);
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
        // lastPoint stays put below the threshold, so the first drag covers the whole way: with a
        // threshold of 10, moves from 0 to 6 and then 12 give nothing, then a delta of 12.
        if ((p - g.pressPoint).Magnitude() < dragThreshold()) return;
        g.dragging = true;
        if (Behaviour* h = g.dragHandler.get()) {
            Guard("OnBeginDrag", h, [&] { h->OnBeginDrag(MakeEvent(g, p, id)); });
        }
    }
    // The handler is fetched again because OnBeginDrag may have changed what the reference yields.
    if (Behaviour* h = g.dragHandler.get()) {
        Guard("OnDrag", h, [&] { h->OnDrag(MakeEvent(g, p, id)); });
    }
    g.lastPoint = p;
}

void PointerInput::OnRelease(Vec2 p, int id) {
    auto it = gestures_.find(id);
    if (it == gestures_.end()) return;
    Gesture g = it->second;
    // Erased before the handlers run, so pressed() is already false inside them; the copy above
    // keeps the gesture's data for the calls.
    gestures_.erase(it);
    PointerEvent e = MakeEvent(g, p, id);
    if (Behaviour* h = g.downHandler.get()) Guard("OnPointerUp", h, [&] { h->OnPointerUp(e); });
    if (g.dragging) {
        if (Behaviour* h = g.dragHandler.get()) Guard("OnEndDrag", h, [&] { h->OnEndDrag(e); });
    }
}

void PointerInput::OnWheel(Vec2 p, Vec2 notches) {
    // A wheel turn belongs to no gesture: its target is looked up afresh each time, even during a
    // drag.
    Behaviour* h = FindPointerHandler(Raycast(p), kWheel);
    if (h) Guard("OnWheel", h, [&] { h->OnWheel(WheelEvent{p, notches}); });
}

}  // namespace eng
