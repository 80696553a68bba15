#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// One chest on the level gauge. Once open it shows so through its animator; a chest is never
// closed again, it is replaced by a new one.
class Box : public eng::Behaviour {
  public:
    int isOpen = 0;  // 0 closed, 1 open

  protected:
    void Update() override;

  private:
    eng::Animator* animator() const;
    // The animator told that the chest is open: nothing is left to do while it lives (the
    // search for it is most of a frame's cost otherwise).
    eng::Ref<eng::Animator> shownOpen_;
};
