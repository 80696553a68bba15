#pragma once
#include <string>
#include <vector>

#include "platform/art/PixelCanvas.h"

namespace art {

// One layer of a sprite. The item colour multiplies a tinted layer; a fixed layer (shadows,
// gloss, glints) keeps its own colour and takes only the item's alpha.
struct SpriteLayer {
    bool tinted = true;
    PixelCanvas pixels;
};

// A painted sprite: the item's rectangle of width x height pixels sits `margin` pixels in
// from every side of each layer, so shadows and glows can spill past it.
struct SpriteImage {
    int width = 0;
    int height = 0;
    int margin = 0;
    std::vector<SpriteLayer> layers;
};

// A sprite being painted, with helpers in the item's own measure: At(u, v) is a point of the
// item's rectangle (u right, v down, both 0..1), S(f) is f times its shorter side.
class SpriteSketch {
  public:
    SpriteSketch(int width, int height, float marginFraction);
    // The margin, in pixels, of a sprite of width x height painted with `marginFraction`.
    static int MarginFor(int width, int height, float marginFraction);

    // The layer to paint next: the current one while its kind matches, else a new one on top.
    PixelCanvas& Tinted() { return Layer(true); }
    PixelCanvas& Fixed() { return Layer(false); }

    eng::Vec2 At(float u, float v) const;
    eng::Vec2 center() const { return At(0.5f, 0.5f); }
    // A point in a square frame about the centre, in shorter sides: (-0.5, -0.5) is top-left.
    eng::Vec2 Sq(float x, float y) const { return center() + eng::Vec2(x, y) * shortSide_; }
    float S(float fraction) const { return fraction * shortSide_; }
    float W(float fraction) const { return fraction * image_.width; }
    float H(float fraction) const { return fraction * image_.height; }
    eng::Vec2 half() const { return {image_.width / 2.0f, image_.height / 2.0f}; }
    // The item's rectangle as a rounded box, inset on every side.
    RoundBox Body(float inset, float radius) const;

    SpriteImage Finish() { return std::move(image_); }

  private:
    PixelCanvas& Layer(bool tinted);

    SpriteImage image_;
    float shortSide_;
};

}  // namespace art
