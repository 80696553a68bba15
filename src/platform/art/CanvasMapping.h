#pragma once
#include "platform/Math.h"

namespace art {

// Where the portrait canvas sits in an output of some pixel size: scaled to fit whole,
// centred, the rest letterboxed. The canvas is 1080 units wide and 1920 high (16:9), but on
// an output taller than that it grows with it, up to 2520 (21:9): a tall phone shows more of
// the game rather than bars. Pixels count from the output's top-left corner, y down; canvas
// units from the canvas's lower-left corner, y up. Drawing and pointer input share one
// mapping, so a pointer lands exactly on what is drawn under it.
class CanvasMapping {
  public:
    static constexpr float kCanvasWidth = 1080;
    static constexpr float kCanvasHeight = 1920;         // the least height
    static constexpr float kTallestCanvasHeight = 2520;  // 21:9

    CanvasMapping() : CanvasMapping(1080, 1920) {}
    CanvasMapping(int outputWidth, int outputHeight);

    // The canvas's height on an output of that shape.
    static float CanvasHeightFor(int outputWidth, int outputHeight);
    float canvasHeight() const { return canvasHeight_; }
    eng::Vec2 canvasSize() const { return {kCanvasWidth, canvasHeight_}; }
    int outputWidth() const { return outputWidth_; }
    int outputHeight() const { return outputHeight_; }
    float pixelsPerUnit() const { return scale_; }
    float unitsPerPixel() const { return 1.0f / scale_; }
    // The canvas's area in output pixels: its top-left corner and size.
    eng::Vec2 areaOrigin() const { return origin_; }
    eng::Vec2 areaSize() const { return {kCanvasWidth * scale_, canvasHeight_ * scale_}; }

    eng::Vec2 PixelToCanvas(eng::Vec2 pixel) const;
    eng::Vec2 CanvasToPixel(eng::Vec2 canvas) const;

  private:
    int outputWidth_;
    int outputHeight_;
    float canvasHeight_;
    float scale_;
    eng::Vec2 origin_;
};

}  // namespace art
