#pragma once
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// Switches a unit's image between its normal, greyed and highlighted sprites.
class SpritInable : public eng::Behaviour {
  public:
    std::string inableSpt = "unit";
    std::string disableSpt = "unit_grey";
    std::string highSpt = "unit_high";
    eng::Ref<eng::Image> image;

    // true: the normal look; false: greyed (the piece cannot be placed, or the game is over).
    void set_IsInable(bool value);
    // true: highlighted (the line clears on the drop); false: back to the normal look, even
    // on a greyed unit.
    void set_IsHigh(bool value);

  private:
    void Show(const std::string& sprite);
};
