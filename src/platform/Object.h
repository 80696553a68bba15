#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Handle.h"
#include "platform/Math.h"

namespace eng {

class Behaviour;
class Engine;

// A scene object: a name, an active flag, ordered children (later siblings draw on top), a
// transform (local position, rotation, scale) and a rectangle (size, pivot, anchors), and
// the behaviours attached to it. Objects belong to the engine's scene; they are created and
// destroyed only through the engine, and everyone else holds them by Ref.
//
// The rectangle follows the usual UI model: its local rectangle is (-pivot * size, size);
// the position is given relative to an anchor point inside the parent's rectangle, and when
// the two anchors differ along an axis the size along it stretches with the parent.
class Object : public Tracked {
  public:
    ~Object() override;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name);

    // Hierarchy.
    Object* parent() const { return parent_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* child(int index) const;
    std::vector<Object*> children() const;
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();  // to the end of the parent's drawing order: drawn over siblings
    void SetParent(Object* newParent, bool keepWorldPosition = true);
    bool IsChildOf(const Object& ancestor) const;
    Object* FindChild(const std::string& childName) const;  // direct children only

    // Active flag.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    bool destroyed() const { return !IsAlive(); }

    // Transform, local.
    Vec3 localPosition() const;
    void set_localPosition(Vec3 p);
    Quat localRotation() const { return localRotation_; }
    void set_localRotation(Quat q) { localRotation_ = q; }
    Vec3 localScale() const { return localScale_; }
    void set_localScale(Vec3 s) { localScale_ = s; }

    // Transform, world.
    Vec3 position() const {
        return parent_ ? parent_->TransformPoint(localPosition()) : localPosition();
    }
    void set_position(Vec3 world);
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    // Rectangle.
    Vec2 size() const;
    void SetSize(Vec2 size);
    Vec2 pivot() const { return pivot_; }
    void set_pivot(Vec2 pivot);
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    // Anchors with margins: the rectangle spans from anchorMin + offsetMin to anchorMax +
    // offsetMax of the parent's rectangle (offsets in the parent's units).
    void SetAnchors(Vec2 anchorMin, Vec2 anchorMax, Vec2 offsetMin = {}, Vec2 offsetMax = {});
    void Stretch(float margin = 0) {
        SetAnchors({0, 0}, {1, 1}, {margin, margin}, {-margin, -margin});
    }
    Rect rect() const;  // local rectangle: (-pivot * size, size)
    // The same, given the parent's rectangle (empty for a root): a walk down the tree that
    // knows each parent's rectangle finds every object's in one step.
    Vec2 SizeIn(const Rect& parentRect) const;
    Vec3 LocalPositionIn(const Rect& parentRect) const;
    Rect RectIn(const Rect& parentRect) const;
    // A point in the parent's space (whose rectangle is given) in this object's.
    Vec3 FromParent(Vec3 inParent, const Rect& parentRect) const;
    // The world-space corners of the rectangle, lower-left first, counter-clockwise.
    void WorldCorners(Vec3 out[4]) const;

    // Behaviours.
    template <class T, class... Args>
    T& AddBehaviour(Args&&... args);
    template <class T>
    T* GetBehaviour() const;
    template <class T>
    T& GetOrAddBehaviour();
    template <class T>
    T* GetBehaviourInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetBehavioursInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }

  private:
    friend class Engine;
    Object(Engine& engine, std::string name);

    Rect ParentRect() const;
    Vec2 AnchorReference() const;  // anchor point of this object inside the parent's rectangle
    Vec2 AnchorReferenceIn(const Rect& parentRect) const;
    void SizeChanged(Vec2 oldSize);
    Behaviour& Attach(std::unique_ptr<Behaviour> behaviour);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const;

    Engine* engine_;
    std::string name_;
    Object* parent_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    bool activeSelf_ = true;
    // activeInHierarchy, asked every frame for every behaviour, is kept once found; an
    // activation, reparenting or destruction forgets it in the subtree it changes.
    enum class Known : std::uint8_t { No, Active, Inactive };
    mutable Known active_ = Known::No;
    void ForgetActive();

    // The rectangle as last worked out, good while no object's size, anchors, pivot or parent
    // has changed since (the engine's layout generation): placing a deep object asks every
    // ancestor's rectangle.
    mutable Rect rect_{};
    mutable std::uint64_t rectGeneration_ = 0;
    void LayoutChanged();

    Vec2 anchoredPosition_{};
    float z_ = 0;
    Quat localRotation_{};
    Vec3 localScale_ = Vec3::One();
    Vec2 sizeDelta_{100, 100};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
};

}  // namespace eng

#include "platform/Behaviour.h"

namespace eng {

template <class T, class... Args>
T& Object::AddBehaviour(Args&&... args) {
    static_assert(std::is_base_of_v<Behaviour, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Attach(std::move(owned));
    return ref;
}

template <class T>
T* Object::GetBehaviour() const {
    for (const auto& b : behaviours_) {
        if (!b->IsAlive()) continue;
        if (auto* t = dynamic_cast<T*>(b.get())) return t;
    }
    return nullptr;
}

template <class T>
T& Object::GetOrAddBehaviour() {
    if (T* existing = GetBehaviour<T>()) return *existing;
    return AddBehaviour<T>();
}

template <class T>
void Object::CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& b : behaviours_) {
        if (!b->IsAlive()) continue;
        if (auto* t = dynamic_cast<T*>(b.get())) out.push_back(t);
    }
    for (const auto& c : children_) {
        if (c->IsAlive()) c->CollectInChildren(out, includeInactive);
    }
}

template <class T>
T* Object::GetBehaviourInChildren(bool includeInactive) const {
    auto all = GetBehavioursInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}

template <class T>
std::vector<T*> Object::GetBehavioursInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
}

}  // namespace eng
