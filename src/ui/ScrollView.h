#pragma once
#include <deque>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// How far a list's content is moved up in its viewport (the offset: 0 shows its top). The
// content follows a dragging finger and glides on with the finger's speed when let go,
// slowing down; past either end a drag stretches half as far and springs back. The wheel and
// the list keys (a row, a page, either end) glide to where they lead. Put on the viewport
// object with an image that takes the rays, so that a press anywhere on the list drives it.
// Moves on real time, so it scrolls while the game's time stands still.
class ScrollView : public eng::Behaviour {
  public:
    float contentHeight = 0;
    float rowHeight = 88;  // an arrow key's step; a wheel notch moves kRowsPerNotch of them

    static constexpr float kRowsPerNotch = 1.5f;
    static constexpr float kFriction = 3.2f;    // a glide's speed falls by e each 1/k s
    static constexpr float kGlideRate = 14.0f;  // the share of the way left covered each 1/k s
    static constexpr float kStretch = 0.5f;     // past an end, the content moves this much
    static constexpr float kSlowest = 12.0f;    // canvas units a second, where a glide ends

    float offset() const { return offset_; }
    float viewportHeight() const;
    float maxOffset() const;
    bool moving() const { return mode_ != Mode::Rest; }

    // Glides to the offset (kept within the ends), or goes there at once.
    void ScrollTo(float offset);
    void JumpTo(float offset);
    // Up, Down, PageUp, PageDown, Home, End; false for any other command.
    bool Key(eng::Command command);

    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kBeginDrag | eng::kDrag | eng::kEndDrag | eng::kWheel;
    }
    void OnPointerDown(const eng::PointerEvent& e) override;
    void OnBeginDrag(const eng::PointerEvent& e) override;
    void OnDrag(const eng::PointerEvent& e) override;
    void OnEndDrag(const eng::PointerEvent& e) override;
    void OnWheel(const eng::WheelEvent& e) override;

  protected:
    void Update() override;

  private:
    enum class Mode { Rest, Dragging, Flinging, Gliding };
    struct Sample {
        double time;
        float offset;
    };
    float Clamped(float offset) const;
    void Fling(float dt);
    void Glide(float dt);

    Mode mode_ = Mode::Rest;
    float offset_ = 0;
    float velocity_ = 0;          // offset per second, while flinging
    float target_ = 0;            // while gliding
    std::deque<Sample> samples_;  // the drag's recent offsets, for the speed it is let go at
};
