/*
 * Implements the scene tree's nodes: ownership and order among siblings, active state, and
 * placement by anchors, pivot, rotation and scale. A parent owns its children and the engine owns
 * the roots, so moving a node means moving its owning pointer between lists. Positions and sizes
 * are worked out from the parent's rectangle on demand. Two results are cached: the rectangle,
 * valid for one engine-wide layout generation, and the active flag, forgotten down the subtree, so
 * changes to their inputs must go through LayoutChanged or ForgetActive.
 */
#include "platform/Object.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Engine.h"
#include "platform/Guard.h"

namespace eng {

namespace {
// Equal to the last bit: a size of -0 lays out differently from one of +0 (the sign of zero
// goes on into the rectangle).
bool SameBits(Vec2 a, Vec2 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

Object::Object(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Object::~Object() = default;

void Object::set_name(std::string name) {
    std::string before = std::exchange(name_, std::move(name));
    engine_->Renamed(*this, before);
}

Object* Object::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

// The result is a snapshot of plain pointers: later changes to the child list do not alter it, and
// it owns nothing.
std::vector<Object*> Object::children() const {
    std::vector<Object*> out;
    out.reserve(children_.size());
    for (const auto& c : children_) out.push_back(c.get());
    return out;
}

int Object::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : engine_->roots_;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) return static_cast<int>(i);
    }
    return -1;
}

void Object::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : engine_->roots_;
    int from = siblingIndex();
    if (from < 0) return;
    auto owned = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    // The index counts places after the removal: moving A to 2 in A, B, C gives B, C, A. Clamping
    // to the size allows the very end, which SetAsLastSibling relies on with its huge index.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, std::move(owned));
}

void Object::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}

bool Object::IsChildOf(const Object& ancestor) const {
    for (const Object* o = this; o; o = o->parent_) {
        if (o == &ancestor) return true;
    }
    return false;
}

Object* Object::FindChild(const std::string& childName) const {
    for (const auto& c : children_) {
        if (c->name_ == childName) return c.get();
    }
    return nullptr;
}

void Object::SetParent(Object* newParent, bool keepWorldPosition) {
    // Refusing a parent from the object's own subtree, itself included, keeps the tree free of
    // cycles, which the walks up through parent_ would never leave.
    if (newParent == parent_ || (newParent && newParent->IsChildOf(*this))) return;
    // World values are computed through parent_, so they have to be read before the move.
    Vec3 world = position();
    Quat worldRot = rotation();
    Vec3 worldScale = lossyScale();
    bool wasActive = activeInHierarchy();

    auto& from = parent_ ? parent_->children_ : engine_->roots_;
    auto it =
        std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == this; });
    std::unique_ptr<Object> owned = std::move(*it);
    from.erase(it);
    auto& to = newParent ? newParent->children_ : engine_->roots_;
    to.push_back(std::move(owned));
    parent_ = newParent;
    LayoutChanged();
    ForgetActive();

    // Without this the local values stay as they are, and the object takes up a new place relative
    // to the new parent.
    if (keepWorldPosition) {
        Quat parentRot = parent_ ? parent_->rotation() : Quat::Identity();
        localRotation_ = parentRot.Inverse() * worldRot;
        Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3::One();
        // A zero parent scale cannot be divided out, so that axis is divided by 1. Otherwise a
        // world scale of 2 under a parent scale of 4 becomes 0.5.
        auto safe = [](float v) { return v == 0 ? 1.0f : v; };
        localScale_ = {worldScale.x / safe(parentScale.x), worldScale.y / safe(parentScale.y),
                       worldScale.z / safe(parentScale.z)};
        set_position(world);
    }
    // Only a real change is announced: a move between two active parents calls neither.
    bool nowActive = activeInHierarchy();
    if (wasActive && !nowActive) engine_->HierarchyDeactivated(*this);
    if (!wasActive && nowActive) engine_->HierarchyActivated(*this);
}

bool Object::activeInHierarchy() const {
    if (active_ == Known::No) {
        // The answer is worked out once and kept until ForgetActive; asking the parent fills in
        // its flag as well.
        const bool active = activeSelf_ && IsAlive() && (!parent_ || parent_->activeInHierarchy());
        active_ = active ? Known::Active : Known::Inactive;
    }
    return active_ == Known::Active;
}

// Finding an object's flag finds its parents' too: below one not known, none is known.
void Object::ForgetActive() {
    engine_->SceneChanged();
    if (active_ == Known::No) return;
    active_ = Known::No;
    for (const auto& c : children_) c->ForgetActive();
}

void Object::SetActive(bool active) {
    if (active == activeSelf_) return;
    bool parentActive = !parent_ || parent_->activeInHierarchy();
    activeSelf_ = active;
    ForgetActive();
    // Under an inactive parent the flag changes nothing in effect, so the engine is not told.
    if (!parentActive || destroyed()) return;
    if (active) {
        engine_->HierarchyActivated(*this);
    } else {
        engine_->HierarchyDeactivated(*this);
    }
}

Rect Object::ParentRect() const {
    return parent_ ? parent_->rect() : Rect{};
}

Vec2 Object::AnchorReference() const {
    return AnchorReferenceIn(ParentRect());
}

Vec2 Object::AnchorReferenceIn(const Rect& pr) const {
    // The reference point lies between the anchors at the pivot's fraction. With anchors 0.25 and
    // 0.75 and pivot 1, it is at 0.75 of the parent: 25 in a rectangle 100 wide that starts at
    // -50.
    Vec2 a{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
           anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    return pr.min() + pr.size() * a;
}

Vec3 Object::localPosition() const {
    return LocalPositionIn(ParentRect());
}

Vec3 Object::LocalPositionIn(const Rect& parentRect) const {
    Vec2 p = AnchorReferenceIn(parentRect) + anchoredPosition_;
    return {p.x, p.y, z_};
}

void Object::set_localPosition(Vec3 p) {
    // The inverse of LocalPositionIn: only the offset from the anchor reference is stored.
    anchoredPosition_ = Vec2{p.x, p.y} - AnchorReference();
    z_ = p.z;
}

void Object::set_position(Vec3 world) {
    set_localPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

Quat Object::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

Vec3 Object::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

Vec3 Object::TransformPoint(Vec3 local) const {
    // Scale, then rotation, then offset; FromParent undoes them in the opposite order.
    Vec3 inParent = localRotation_.Rotate(local * localScale_) + localPosition();
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vec3 Object::InverseTransformPoint(Vec3 world) const {
    // The recursion reaches the root first, so the point comes down one space at a time.
    Vec3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    return FromParent(inParent, ParentRect());
}

Vec3 Object::FromParent(Vec3 inParent, const Rect& parentRect) const {
    Vec3 unrotated = localRotation_.Inverse().Rotate(inParent - LocalPositionIn(parentRect));
    auto safe = [](float v) { return v == 0 ? 1.0f : v; };
    return {unrotated.x / safe(localScale_.x), unrotated.y / safe(localScale_.y),
            unrotated.z / safe(localScale_.z)};
}

Vec2 Object::size() const {
    return SizeIn(ParentRect());
}

Vec2 Object::SizeIn(const Rect& pr) const {
    // Equal anchors leave just sizeDelta_. Stretched from 0 to 1 in a parent 200 wide, a delta of
    // -20 gives 180.
    return pr.size() * (anchorMax_ - anchorMin_) + sizeDelta_;
}

void Object::SetSize(Vec2 newSize) {
    Vec2 old = size();
    Vec3 keep = localPosition();
    Rect pr = ParentRect();
    const Vec2 delta = newSize - pr.size() * (anchorMax_ - anchorMin_);
    // Setting the same size again leaves every cached rectangle valid.
    if (!SameBits(delta, sizeDelta_)) LayoutChanged();
    sizeDelta_ = delta;
    set_localPosition(keep);
    if (!(old == size())) SizeChanged(old);
}

void Object::set_pivot(Vec2 pivot) {
    // The pivot takes part in the anchor reference, so the local position is saved and put back.
    // The rectangle then shifts around it: for a width of 100, going from pivot 0.5 to 0 moves the
    // left edge from -50 to 0.
    Vec3 keep = localPosition();
    if (!SameBits(pivot, pivot_)) LayoutChanged();
    pivot_ = pivot;
    set_localPosition(keep);
}

void Object::SetAnchors(Vec2 aMin, Vec2 aMax, Vec2 offsetMin, Vec2 offsetMax) {
    Vec2 old = size();
    anchorMin_ = aMin;
    anchorMax_ = aMax;
    Rect pr = ParentRect();
    // Edges in the parent's rectangle; the position follows from them and the pivot.
    Vec2 lo = pr.min() + pr.size() * aMin + offsetMin;
    Vec2 hi = pr.min() + pr.size() * aMax + offsetMax;
    // In a parent from -100 to 100, anchors 0 and 1 with offsets 10 and -30 give edges -90 and 70:
    // width 160, delta -40 and, with pivot 0.5, position -10.
    sizeDelta_ = (hi - lo) - pr.size() * (aMax - aMin);
    LayoutChanged();
    Vec2 pos = lo + (hi - lo) * pivot_;
    set_localPosition({pos.x, pos.y, z_});
    if (!(old == size())) SizeChanged(old);
}

Rect Object::rect() const {
    const std::uint64_t generation = engine_->layoutGeneration_;
    // One counter serves the whole engine, so a layout change anywhere makes each rectangle be
    // recomputed at its next use. Moving an object needs no new generation, since its rectangle is
    // in its own space.
    if (rectGeneration_ != generation) {
        rect_ = RectIn(ParentRect());
        rectGeneration_ = generation;
    }
    return rect_;
}

void Object::LayoutChanged() {
    ++engine_->layoutGeneration_;
}

Rect Object::RectIn(const Rect& parentRect) const {
    Vec2 s = SizeIn(parentRect);
    // The pivot is the origin: a size of 100 by 40 with pivot (0.5, 0) starts at (-50, 0).
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

void Object::WorldCorners(Vec3 out[4]) const {
    Rect r = rect();
    // Corners run counter-clockwise in local space from the lower left.
    out[0] = TransformPoint({r.x, r.y, 0});
    out[1] = TransformPoint({r.x + r.width, r.y, 0});
    out[2] = TransformPoint({r.x + r.width, r.y + r.height, 0});
    out[3] = TransformPoint({r.x, r.y + r.height, 0});
}

void Object::SizeChanged(Vec2 /*oldSize*/) {
    if (activeInHierarchy()) {
        // Indexing with a fresh size check each time tolerates a callback that attaches another
        // behaviour, which could invalidate iterators.
        for (size_t i = 0; i < behaviours_.size(); ++i) {
            Behaviour* b = behaviours_[i].get();
            if (!b->IsAlive()) continue;
            if (b->awoken_) {
                Guard("OnRectSizeChanged", b, [b] { b->OnRectSizeChanged(); });
            } else {
                b->sizeChangePending_ = true;  // told once it wakes (a tree still being built)
            }
        }
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        Object* c = children_[i].get();
        if (c->anchorMin_ == c->anchorMax_) continue;  // fixed size: unaffected by the parent
        c->SizeChanged({});
    }
}

Behaviour& Object::Attach(std::unique_ptr<Behaviour> behaviour) {
    Behaviour& b = *behaviour;
    b.object_ = this;
    behaviours_.push_back(std::move(behaviour));
    // Registered last, once the behaviour knows its object and is in the list. The reference stays
    // valid because only the owning pointer moved.
    engine_->Register(b);
    return b;
}

}  // namespace eng
