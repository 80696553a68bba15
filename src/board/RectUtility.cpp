#include "board/RectUtility.h"

eng::Vec2 RectUtility::ClampCellInRect(const eng::Rect& rect, eng::Vec2 nextP, eng::Vec2 minPadding,
                                       eng::Vec2 maxPadding) {
    eng::Vec2 p = nextP;
    if (p.x < minPadding.x) p.x = minPadding.x;
    if (p.x > rect.width - maxPadding.x) p.x = rect.width - maxPadding.x;
    if (p.y < minPadding.y) p.y = minPadding.y;
    if (p.y > rect.height - maxPadding.y) p.y = rect.height - maxPadding.y;
    return p;
}
