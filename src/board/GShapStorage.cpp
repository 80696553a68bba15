/*
 * Tests whether a screen point lies on the storage slot, switches its highlight and takes over a
 * piece.
 */
#include "board/GShapStorage.h"

#include "board/GShap.h"

bool GShapStorage::Covers(eng::Vec2 screenPoint) const {
    if (!rect) return false;
    eng::Vec2 p = rect->InverseTransformPoint({screenPoint.x, screenPoint.y, 0}).xy();
    eng::Rect r = rect->rect();
    return p.x >= r.x - margin && p.x <= r.x + r.width + margin && p.y >= r.y - margin &&
           p.y <= r.y + r.height + margin;
}

void GShapStorage::ShowWillPark(bool show) {
    if (highlight && highlight->activeSelf() != show) highlight->SetActive(show);
}

// Replaces whatever shap held, so a caller checks for an empty slot first, as ParkByKeys does.
// Only the centre is returned.
eng::Vec2 GShapStorage::Keep(GShap& piece) {
    shap = eng::Ref<GShap>(piece);
    piece.gameObject().SetParent(&gameObject(), true);
    eng::Object& area = rect ? *rect : gameObject();
    eng::Vec2 s = area.size();
    return area.TransformPoint({s.x / 2, s.y / 2, 0}).xy();
}
