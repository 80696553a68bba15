#pragma once
#include "platform/Engine.h"

// Hold to see through the end screen to the board behind it.
class ZoomButton : public eng::Behaviour {
  public:
    unsigned pointerEvents() const override { return eng::kPointerDown | eng::kPointerUp; }
    void OnPointerDown(const eng::PointerEvent& e) override;
    void OnPointerUp(const eng::PointerEvent& e) override;

  private:
    void SetScreenAlpha(float alpha);
};
