#include "board/GShapStorage.h"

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
