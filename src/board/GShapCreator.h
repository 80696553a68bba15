#pragma once
#include "platform/Engine.h"

class GShap;

// The tray: three slots, dealt again with three random pieces when all are empty.
class GShapCreator : public eng::Behaviour {
  public:
    eng::Ref<GShap> shap1;
    eng::Ref<GShap> shap2;
    eng::Ref<GShap> shap3;
    eng::Ref<eng::Object> rect;  // the tray's rectangle, lower-left origin

    GShap& CreateShap();
    void Remove(const GShap& piece);

  protected:
    void Update() override;
};
