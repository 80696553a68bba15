#include "platform/art/CanvasMapping.h"

#include <algorithm>

namespace art {

CanvasMapping::CanvasMapping(int outputWidth, int outputHeight)
    : outputWidth_(std::max(outputWidth, 1)), outputHeight_(std::max(outputHeight, 1)) {
    scale_ = std::min(outputWidth_ / kCanvasWidth, outputHeight_ / kCanvasHeight);
    origin_ = {(outputWidth_ - kCanvasWidth * scale_) / 2,
               (outputHeight_ - kCanvasHeight * scale_) / 2};
}

eng::Vec2 CanvasMapping::PixelToCanvas(eng::Vec2 pixel) const {
    return {(pixel.x - origin_.x) / scale_, kCanvasHeight - (pixel.y - origin_.y) / scale_};
}

eng::Vec2 CanvasMapping::CanvasToPixel(eng::Vec2 canvas) const {
    return {origin_.x + canvas.x * scale_, origin_.y + (kCanvasHeight - canvas.y) * scale_};
}

}  // namespace art
