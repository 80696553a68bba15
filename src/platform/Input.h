#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Handle.h"
#include "platform/Math.h"

namespace eng {

class Engine;
class Object;
class TextInput;

// Pointer input. A backend (or a test) reports presses, moves and releases in canvas units;
// they are queued and dispatched at the start of the next frame:
//   press       -> OnPointerDown of the nearest handler at or above the topmost raycast target
//   moving past the drag threshold -> OnBeginDrag, then OnDrag for every movement
//   release     -> OnPointerUp (to the press handler), then OnEndDrag if a drag had begun
//   wheel       -> OnWheel of the nearest handler at or above the topmost target under it
// A tap gives press and release only.
class PointerInput {
  public:
    explicit PointerInput(Engine& engine) : engine_(engine) {}

    void Press(Vec2 canvasPoint, int pointerId = 0);
    void Move(Vec2 canvasPoint, int pointerId = 0);
    void Release(Vec2 canvasPoint, int pointerId = 0);
    // A wheel turned over a point (see WheelEvent). More than kMostNotches either way counts
    // as that many; a turn that is not a number, as none.
    void Wheel(Vec2 canvasPoint, Vec2 notches);
    static constexpr float kMostNotches = 20;

    // Canvas units per screen pixel, so the drag threshold stays 10 screen pixels.
    void set_canvasUnitsPerPixel(float units) { unitsPerPixel_ = units; }
    float dragThreshold() const { return kDragThresholdPixels * unitsPerPixel_; }
    static constexpr float kDragThresholdPixels = 10.0f;

    // The topmost object under a canvas point that takes pointer rays, or none.
    Object* Raycast(Vec2 canvasPoint) const;
    bool pressed(int pointerId = 0) const { return gestures_.count(pointerId) > 0; }
    bool anyPressed() const { return !gestures_.empty(); }

    void DispatchQueued();

    // Keyboard text for the focused text field. A press anywhere but on the field ends its
    // focus, and so does its leaving the scene (hidden, disabled or destroyed).
    void Focus(TextInput* field);
    TextInput* focusedText() const;  // none unless it is active and enabled
    // Typed text, added at the end of the focused field's text: whole characters that print,
    // no more than the field holds (TextInput::maxLength).
    void TypeText(const std::string& utf8);
    void Backspace();
    // The focused field's whole text, from an editor of the platform's own (a page's input
    // element), kept as typed text is.
    void ReplaceText(const std::string& utf8);
    // Enter: the focused field's text is done (TextInput::onSubmit).
    void Submit();

  private:
    enum class Kind { Press, Move, Release, Wheel };
    struct Queued {
        Kind kind;
        Vec2 point;
        int id;
        Vec2 notches;
    };
    struct Gesture {
        Ref<Behaviour> downHandler;
        Ref<Behaviour> dragHandler;
        Vec2 pressPoint;
        Vec2 lastPoint;
        bool dragging = false;
    };

    void OnPress(Vec2 p, int id);
    void OnMove(Vec2 p, int id);
    void OnRelease(Vec2 p, int id);
    void OnWheel(Vec2 p, Vec2 notches);
    void Unfocus(const Object* pressed);
    PointerEvent MakeEvent(const Gesture& g, Vec2 p, int id) const;

    Engine& engine_;
    std::vector<Queued> queue_;
    std::map<int, Gesture> gestures_;
    float unitsPerPixel_ = 1.0f;
    Ref<TextInput> focusedText_;
};

// The nearest behaviour at or above an object that answers a pointer event kind.
Behaviour* FindPointerHandler(Object* start, unsigned kind);

}  // namespace eng
