/*
 * Keeps the size, margin and layers of a sprite in progress, and turns fractions of the item into
 * canvas pixels offset by the margin.
 */
#include "platform/art/SpriteSketch.h"

#include <algorithm>
#include <cmath>

namespace art {

SpriteSketch::SpriteSketch(int width, int height, float marginFraction) {
    image_.width = std::max(width, 1);
    image_.height = std::max(height, 1);
    shortSide_ = static_cast<float>(std::min(image_.width, image_.height));
    image_.margin = MarginFor(image_.width, image_.height, marginFraction);
}

int SpriteSketch::MarginFor(int width, int height, float marginFraction) {
    const float shortSide = static_cast<float>(std::max(std::min(width, height), 1));
    // Rounds up and adds two spare pixels: a 100-pixel side at 0.125 gives 13 + 2 = 15. A fraction
    // of 0 means no margin at all.
    return marginFraction > 0 ? static_cast<int>(std::ceil(shortSide * marginFraction)) + 2 : 0;
}

PixelCanvas& SpriteSketch::Layer(bool tinted) {
    // Adding a layer can move the earlier ones in memory, so don't use a canvas reference obtained
    // before the kind changed.
    if (image_.layers.empty() || image_.layers.back().tinted != tinted) {
        int m = image_.margin;
        image_.layers.push_back({tinted, PixelCanvas(image_.width + 2 * m, image_.height + 2 * m)});
    }
    return image_.layers.back().pixels;
}

eng::Vec2 SpriteSketch::At(float u, float v) const {
    return {image_.margin + u * image_.width, image_.margin + v * image_.height};
}

RoundBox SpriteSketch::Body(float inset, float radius) const {
    eng::Vec2 h = half();
    return RoundBox{center(), {h.x - inset, h.y - inset}, radius};
}

}  // namespace art
