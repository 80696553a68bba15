#pragma once
#include "platform/Engine.h"

class SpritInable;

// One unit square of a block. Its look is switched through the SpritInable on its object.
class GUnit : public eng::Behaviour {
  public:
    eng::Object& rect() const { return gameObject(); }
    // true shows the normal sprite, false the greyed one.
    void set_disable(bool value);
    // true highlights the unit, false returns it to the normal sprite.
    void set_rightPlace(bool value);
    // The colour-blind aid's mark for its colour while the aid is on, none while it is off.
    void ShowMark();

  protected:
    void Start() override;

  private:
    // Highlighting runs over the whole board on every move of a drag: the look is kept once
    // found.
    SpritInable* look();
    eng::Ref<SpritInable> look_;
};
