#pragma once
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/Math.h"

namespace art {

// The outline of a partly filled sprite's filled part, in local pixels about the item's
// centre (y down, before the turn): a polygon, drawn as a fan from its first point or used as
// a clip. The item is itemW x itemH pixels; its image reaches halfW, halfH from the centre
// (the item plus the sprite's margin). Horizontal fills from the left, Vertical from the
// bottom, Radial clockwise from the top.
std::vector<eng::Vec2> FilledOutline(const eng::DrawItem& item, float itemW, float itemH,
                                     float halfW, float halfH);

// The pixel size a sprite shown at width x height pixels is painted at: sizes within a few
// percent share one painting, and smooth sprites are painted no larger than worth it.
struct PaintSize {
    int width;
    int height;
};
PaintSize PaintedSize(const std::string& name, float width, float height);
// One side's step (24 pixels and less are painted exactly).
int SizeBucket(float pixels);

}  // namespace art
