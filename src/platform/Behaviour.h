#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Commands.h"
#include "platform/Handle.h"
#include "platform/Math.h"
#include "platform/Task.h"

namespace eng {

class Object;
class Engine;

struct PointerEvent {
    int pointerId = 0;
    Vec2 position;       // screen point (canvas units)
    Vec2 pressPosition;  // where the gesture started
    Vec2 delta;          // movement since the previous event of the gesture
};

// A turn of the mouse wheel (or a touchpad's two-finger scroll) over a point: in notches,
// y above 0 rolled away from the player (towards the start of a list), x above 0 to the right.
struct WheelEvent {
    Vec2 position;  // screen point (canvas units)
    Vec2 notches;
};

enum PointerEventKind : unsigned {
    kPointerDown = 1u << 0,
    kPointerUp = 1u << 1,
    kBeginDrag = 1u << 2,
    kDrag = 1u << 3,
    kEndDrag = 1u << 4,
    kWheel = 1u << 5,
};

// A component attached to a scene object. The engine calls the lifecycle hooks:
//   Awake           on creation (once the object is active in the hierarchy)
//   OnEnable        each time it becomes enabled and active in the hierarchy
//   Start           once, before its first Update
//   Update          each frame
//   LateUpdate      each frame, after all updates and the frame tasks
//   OnDisable       each time it stops being enabled and active
//   OnDestroy       when it or its object is destroyed
// plus the application events, the rectangle size change of its object, and commands.
class Behaviour : public Tracked {
  public:
    // What the drawing makes of a behaviour, set by the built-in kinds that it draws or
    // that shape the drawing, so a frame finds them without casting.
    // Graphic: another kind of Graphic, which takes rays but draws nothing of its own.
    enum class DrawRole : std::uint8_t {
        None,
        Graphic,
        Image,
        Label,
        Slider,
        TextInput,
        Button,
        Group
    };
    bool isGraphic() const {
        return drawRole_ == DrawRole::Graphic || drawRole_ == DrawRole::Image ||
               drawRole_ == DrawRole::Label || drawRole_ == DrawRole::Slider ||
               drawRole_ == DrawRole::TextInput;
    }

    ~Behaviour() override;
    DrawRole drawRole() const { return drawRole_; }

    Object& gameObject() const { return *object_; }
    Engine& engine() const;
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetBehaviour() const;

    // Frame tasks run on this behaviour; they end with it, or when its object is deactivated.
    TaskHandle StartTask(Task task);
    void StopAllTasks();

    // A delayed call of a named operation after scaled seconds; the name is for logs and
    // cancelling. Dropped when this behaviour is destroyed.
    void Invoke(const std::string& name, double seconds, std::function<void()> call);
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;

    // Pointer events this behaviour answers (a mask of PointerEventKind).
    virtual unsigned pointerEvents() const { return 0; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    virtual void OnWheel(const WheelEvent&) {}

    // A key or system command (Back, ...), offered to the behaviour drawn on top first: true
    // when this one handled it, and no one below is asked.
    virtual bool OnCommand(Command) { return false; }

  protected:
    Behaviour() = default;
    explicit Behaviour(DrawRole role) : drawRole_(role) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Most behaviours have no per-frame work: reaching these empty versions tells the engine
    // so, and it calls them no more.
    virtual void Update() { updates_ = false; }
    virtual void LateUpdate() { lateUpdates_ = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnRectSizeChanged() {}

  private:
    friend class Engine;
    friend class Object;

    Object* object_ = nullptr;
    DrawRole drawRole_ = DrawRole::None;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enableNotified_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool sizeChangePending_ = false;
    bool updates_ = true;      // Update is overridden, as far as the engine has seen
    bool lateUpdates_ = true;  // and LateUpdate
    bool inUpdaters_ = false;  // on the engine's list of those to update, while active
    bool inLateUpdaters_ = false;
    std::uint64_t serial_ = 0;  // creation order
};

}  // namespace eng

#include "platform/Object.h"

namespace eng {
template <class T>
T* Behaviour::GetBehaviour() const {
    return object_->GetBehaviour<T>();
}
}  // namespace eng
