#include "board/GShapCreator.h"

#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/ShapOfNumber.h"
#include "ui/ScaleTo.h"

namespace {
constexpr float kSlotShare = 0.3333f;  // a slot's share of the tray width
constexpr float kGrowFrom = 0.05f;
constexpr float kGrowSeconds = 0.5f;
}  // namespace

void GShapCreator::Update() {
    if (shap1 || shap2 || shap3) return;
    eng::Object& tray = rect ? *rect : gameObject();
    eng::Vec2 s = tray.size();
    float a = s.x * kSlotShare;
    eng::Ref<GShap>* slots[] = {&shap1, &shap2, &shap3};
    for (int k = 0; k < 3; ++k) {
        GShap& piece = CreateShap();
        *slots[k] = eng::Ref<GShap>(piece);
        piece.gameObject().set_position(tray.TransformPoint({a * k + a / 2, s.y / 2, 0}));
    }
    if (GMatrix* board = GMatrix::matrix()) board->FetchIfCanPlaceInBlocks();
}

GShap& GShapCreator::CreateShap() {
    const eng::Template* prototype = ShapOfNumber::GetShap();
    eng::Object& copy = engine().templates().Instantiate(*prototype, &gameObject());
    ScaleTo& grow = copy.AddBehaviour<ScaleTo>();
    grow.starScale = {kGrowFrom, kGrowFrom, kGrowFrom};
    grow.endScale = {GShap::ShapStarScale, GShap::ShapStarScale, GShap::ShapStarScale};
    grow.duration = kGrowSeconds;
    return *copy.GetBehaviour<GShap>();
}

void GShapCreator::Remove(const GShap& piece) {
    for (eng::Ref<GShap>* slot : {&shap1, &shap2, &shap3}) {
        if (slot->get() == &piece) slot->reset();
    }
}
