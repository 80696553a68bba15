/*
 * Bounds points to rectangles: one method limits a point by paddings measured from the rectangle's
 * zero corner, while the other takes a world point into the root canvas's local space, bounds it
 * there and converts it back.
 */
#include "board/RectUtility.h"

#include <algorithm>

#include "platform/Object.h"

eng::Vec2 RectUtility::ClampCellInRect(const eng::Rect& rect, eng::Vec2 nextP, eng::Vec2 minPadding,
                                       eng::Vec2 maxPadding) {
    eng::Vec2 p = nextP;
    if (p.x < minPadding.x) p.x = minPadding.x;
    if (p.x > rect.width - maxPadding.x) p.x = rect.width - maxPadding.x;
    if (p.y < minPadding.y) p.y = minPadding.y;
    if (p.y > rect.height - maxPadding.y) p.y = rect.height - maxPadding.y;
    return p;
}

eng::Vec2 RectUtility::KeepInsideCanvas(const eng::Object& inCanvas, eng::Vec2 centre,
                                        eng::Vec2 halfSize) {
    const eng::Object* canvas = &inCanvas;
    while (canvas->parent()) canvas = canvas->parent();
    eng::Vec3 local = canvas->InverseTransformPoint({centre.x, centre.y, 0});
    eng::Rect r = canvas->rect();
    auto keep = [](float v, float low, float high) {
        // Crossed bounds would break std::clamp's precondition, so their midpoint is taken first:
        // low 60 and high 40 give 50.
        return low > high ? (low + high) / 2 : std::clamp(v, low, high);
    };
    local.x = keep(local.x, r.x + halfSize.x, r.x + r.width - halfSize.x);
    local.y = keep(local.y, r.y + halfSize.y, r.y + r.height - halfSize.y);
    return canvas->TransformPoint(local).xy();
}
