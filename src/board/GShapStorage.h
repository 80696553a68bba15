#pragma once
#include "platform/Engine.h"

class GShap;

// The storage slot beside the tray: holds at most one parked piece.
class GShapStorage : public eng::Behaviour {
  public:
    eng::Ref<GShap> shap;
    eng::Ref<eng::Object> rect;  // the slot's area, lower-left origin
};
