/*
 * Converts points between output pixels, where y grows downwards, and a canvas of fixed width,
 * where y grows upwards.
 */
#include "platform/art/CanvasMapping.h"

#include <algorithm>

namespace art {

float CanvasMapping::CanvasHeightFor(int outputWidth, int outputHeight) {
    // Raising both sizes to at least 1 prevents a division by zero.
    const float tall = kCanvasWidth * std::max(outputHeight, 1) / std::max(outputWidth, 1);
    return std::clamp(tall, kCanvasHeight, kTallestCanvasHeight);
}

CanvasMapping::CanvasMapping(int outputWidth, int outputHeight)
    : outputWidth_(std::max(outputWidth, 1)),
      outputHeight_(std::max(outputHeight, 1)),
      canvasHeight_(CanvasHeightFor(outputWidth_, outputHeight_)) {
    // The smaller ratio lets the whole canvas fit; the space left over is split evenly as margins.
    scale_ = std::min(outputWidth_ / kCanvasWidth, outputHeight_ / canvasHeight_);
    origin_ = {(outputWidth_ - kCanvasWidth * scale_) / 2,
               (outputHeight_ - canvasHeight_ * scale_) / 2};
}

eng::Vec2 CanvasMapping::PixelToCanvas(eng::Vec2 pixel) const {
    return {(pixel.x - origin_.x) / scale_, canvasHeight_ - (pixel.y - origin_.y) / scale_};
}

eng::Vec2 CanvasMapping::CanvasToPixel(eng::Vec2 canvas) const {
    return {origin_.x + canvas.x * scale_, origin_.y + (canvasHeight_ - canvas.y) * scale_};
}

}  // namespace art
