#pragma once
#include "platform/Engine.h"
#include "platform/Templates.h"

class GShap;

// The tray: three slots, dealt again with three random pieces when all are empty.
class GShapCreator : public eng::Behaviour {
  public:
    eng::Ref<GShap> shap1;
    eng::Ref<GShap> shap2;
    eng::Ref<GShap> shap3;
    eng::Ref<eng::Object> rect;  // the tray's rectangle, lower-left origin

    GShap& CreateShap();                                // a random piece, growing into place
    GShap& CreateShap(const eng::Template& prototype);  // the same with a chosen piece
    // Puts a piece of this tray into slot 0, 1 or 2, at the slot's place.
    void Put(int slot, GShap& piece);
    eng::Ref<GShap>& slot(int index);
    void Remove(const GShap& piece);

  protected:
    void Update() override;

  private:
    eng::Task StoreDeal(unsigned generation);

    bool _toldNoTemplate = false;
};
