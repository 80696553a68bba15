#pragma once
#include "platform/Math.h"

// Clamping of a point into a rectangle whose local origin is its lower-left corner.
struct RectUtility {
    // x is raised to minPadding.x, then lowered to width - maxPadding.x (the upper bound
    // wins when the two cross); y likewise.
    static eng::Vec2 ClampCellInRect(const eng::Rect& rect, eng::Vec2 nextP, eng::Vec2 minPadding,
                                     eng::Vec2 maxPadding);
    static eng::Vec2 ClampCellInRect(const eng::Rect& rect, eng::Vec2 nextP, eng::Vec2 padding) {
        return ClampCellInRect(rect, nextP, padding, padding);
    }
};
