#pragma once
#include "platform/Math.h"

namespace eng {
class Object;
}

// Clamping of a point into a rectangle whose local origin is its lower-left corner.
struct RectUtility {
    // x is raised to minPadding.x, then lowered to width - maxPadding.x (the upper bound
    // wins when the two cross); y likewise.
    static eng::Vec2 ClampCellInRect(const eng::Rect& rect, eng::Vec2 nextP, eng::Vec2 minPadding,
                                     eng::Vec2 maxPadding);
    static eng::Vec2 ClampCellInRect(const eng::Rect& rect, eng::Vec2 nextP, eng::Vec2 padding) {
        return ClampCellInRect(rect, nextP, padding, padding);
    }
    // The world point `centre` moved as little as needed for a box of `halfSize` (canvas
    // units) around it to lie whole in the canvas, the root above `inCanvas`; on an axis where
    // the box is larger than the canvas it is centred.
    static eng::Vec2 KeepInsideCanvas(const eng::Object& inCanvas, eng::Vec2 centre,
                                      eng::Vec2 halfSize);
};
