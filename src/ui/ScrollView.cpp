#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kSpeedWindow = 0.1;  // seconds of drag the speed it is let go at comes from
constexpr float kLongestStep = 0.1f;  // a stalled frame does not throw the list
}  // namespace

float ScrollView::viewportHeight() const {
    return gameObject().size().y;
}

float ScrollView::maxOffset() const {
    return std::max(0.0f, contentHeight - viewportHeight());
}

float ScrollView::Clamped(float offset) const {
    return std::clamp(offset, 0.0f, maxOffset());
}

void ScrollView::ScrollTo(float offset) {
    target_ = Clamped(offset);
    mode_ = Mode::Gliding;
}

void ScrollView::JumpTo(float offset) {
    offset_ = Clamped(offset);
    velocity_ = 0;
    mode_ = Mode::Rest;
}

bool ScrollView::Key(eng::Command command) {
    using eng::Command;
    // Keys pressed one after another add up: each goes on from where the last one leads.
    const float from = mode_ == Mode::Gliding ? target_ : offset_;
    const float page = std::max(rowHeight, viewportHeight() - rowHeight);
    switch (command) {
        case Command::Up:
            ScrollTo(from - rowHeight);
            return true;
        case Command::Down:
            ScrollTo(from + rowHeight);
            return true;
        case Command::PageUp:
            ScrollTo(from - page);
            return true;
        case Command::PageDown:
            ScrollTo(from + page);
            return true;
        case Command::Home:
            ScrollTo(0);
            return true;
        case Command::End:
            ScrollTo(maxOffset());
            return true;
        default:
            return false;
    }
}

void ScrollView::OnPointerDown(const eng::PointerEvent&) {
    if (mode_ == Mode::Flinging) mode_ = Mode::Rest;  // a finger on a gliding list stops it
}

void ScrollView::OnBeginDrag(const eng::PointerEvent&) {
    mode_ = Mode::Dragging;
    samples_.clear();
}

// The content follows the finger (up is y up on the canvas: the offset grows).
void ScrollView::OnDrag(const eng::PointerEvent& e) {
    if (mode_ != Mode::Dragging) OnBeginDrag(e);
    const bool past = offset_ < 0 || offset_ > maxOffset();
    offset_ += e.delta.y * (past ? kStretch : 1.0f);
    const double now = engine().time().unscaledTime;
    samples_.push_back({now, offset_});
    while (samples_.size() > 2 && now - samples_.front().time > kSpeedWindow) samples_.pop_front();
}

void ScrollView::OnEndDrag(const eng::PointerEvent&) {
    velocity_ = 0;
    if (samples_.size() >= 2) {
        const double span = samples_.back().time - samples_.front().time;
        if (span > 0)
            velocity_ =
                static_cast<float>((samples_.back().offset - samples_.front().offset) / span);
    }
    samples_.clear();
    mode_ = Mode::Flinging;
}

void ScrollView::OnWheel(const eng::WheelEvent& e) {
    const float from = mode_ == Mode::Gliding ? target_ : offset_;
    ScrollTo(from - e.notches.y * rowHeight * kRowsPerNotch);
}

void ScrollView::Update() {
    const float dt = std::min(engine().time().unscaledDeltaTime, kLongestStep);
    if (mode_ == Mode::Flinging) Fling(dt);
    if (mode_ == Mode::Gliding) Glide(dt);
    if (mode_ == Mode::Rest && offset_ != Clamped(offset_)) ScrollTo(offset_);  // content shrank
}

// On with the speed it was let go at, slowing; past an end it springs back instead.
void ScrollView::Fling(float dt) {
    if (offset_ < 0 || offset_ > maxOffset()) {
        ScrollTo(offset_);
        return;
    }
    offset_ += velocity_ * dt;
    velocity_ *= std::exp(-kFriction * dt);
    if (offset_ < 0 || offset_ > maxOffset()) {
        offset_ = Clamped(offset_);  // an end stops a glide; it does not stretch it
        velocity_ = 0;
    }
    if (std::fabs(velocity_) < kSlowest) mode_ = Mode::Rest;
}

void ScrollView::Glide(float dt) {
    offset_ += (target_ - offset_) * (1 - std::exp(-kGlideRate * dt));
    if (std::fabs(target_ - offset_) < 0.5f) {
        offset_ = target_;
        mode_ = Mode::Rest;
    }
}
