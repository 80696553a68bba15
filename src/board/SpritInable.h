#pragma once
#include <array>
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// Switches a unit's image between its normal, greyed and highlighted sprites, each with the
// colour-blind aid's mark when the unit has one.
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
    // The mark over every look ("ring": "unit+ring", "unit_grey+ring", ...); "" for none. The
    // look shown keeps its kind.
    void set_Mark(const std::string& mark);
    const std::string& mark() const { return mark_; }

  private:
    enum Look { kNormal, kGrey, kHigh };
    void Show(Look look);

    Look look_ = kNormal;
    std::string mark_;
    std::array<std::string, 3> marked_;  // the looks' sprites with the mark, kept while it lasts
};
