#pragma once
#include "platform/Math.h"

namespace art {

// Where the portrait canvas sits in an output of some pixel size: scaled to fit whole,
// centred, the rest letterboxed. Pixels count from the output's top-left corner, y down;
// canvas units from the canvas's lower-left corner, y up. Drawing and pointer input share
// one mapping, so a pointer lands exactly on what is drawn under it.
class CanvasMapping {
  public:
    static constexpr float kCanvasWidth = 1080;
    static constexpr float kCanvasHeight = 1920;

    CanvasMapping() : CanvasMapping(1080, 1920) {}
    CanvasMapping(int outputWidth, int outputHeight);

    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }
    float pixelsPerUnit() const { return scale_; }
    float unitsPerPixel() const { return 1.0f / scale_; }
    // The canvas's area in output pixels: its top-left corner and size.
    eng::Vec2 areaOrigin() const { return origin_; }
    eng::Vec2 areaSize() const { return {kCanvasWidth * scale_, kCanvasHeight * scale_}; }

    eng::Vec2 PixelToCanvas(eng::Vec2 pixel) const;
    eng::Vec2 CanvasToPixel(eng::Vec2 canvas) const;

  private:
    int outputWidth_;
    int outputHeight_;
    float scale_;
    eng::Vec2 origin_;
};

}  // namespace art
