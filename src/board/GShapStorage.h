#pragma once
#include "platform/Engine.h"

class GShap;

// The storage slot beside the tray: holds at most one parked piece.
class GShapStorage : public eng::Behaviour {
  public:
    eng::Ref<GShap> shap;
    eng::Ref<eng::Object> rect;  // the slot's area, lower-left origin
    float margin = 0;  // how far around the area a release still parks, in its local units
    eng::Ref<eng::Object> highlight;  // shown while a dragged piece would be parked here

    // Whether a screen point lies on the slot's area or within the margin around it.
    bool Covers(eng::Vec2 screenPoint) const;
    void ShowWillPark(bool show);
    // Takes the piece in (a child of the slot from now on) and answers where it rests.
    eng::Vec2 Keep(GShap& piece);
};
