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
};
