#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/art/Sdf.h"

namespace art {

// A colour with straight alpha, each part 0..1.
struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
    static constexpr Rgba Grey(float v, float alpha = 1) { return {v, v, v, alpha}; }
    static constexpr Rgba Bytes(int r, int g, int b, float alpha = 1) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, alpha};
    }
    Rgba WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static Rgba Mix(Rgba x, Rgba y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
};

// A vertical gradient between two rows of the image.
struct VerticalGradient {
    float top, bottom;
    Rgba from, to;
    Rgba operator()(eng::Vec2 p) const {
        float t = bottom > top ? eng::Clamp01((p.y - top) / (bottom - top)) : 0;
        return Rgba::Mix(from, to, t);
    }
};

// A gradient from a centre outwards.
struct RadialGradient {
    eng::Vec2 center;
    float radius;
    Rgba inner, outer;
    Rgba operator()(eng::Vec2 p) const {
        return Rgba::Mix(inner, outer, eng::Clamp01((p - center).Magnitude() / radius));
    }
};

struct Solid {
    Rgba colour;
    Rgba operator()(eng::Vec2) const { return colour; }
};

// An image being painted: shapes composited one over another, anti-aliased, kept in float
// with premultiplied alpha until it is turned into bytes.
class PixelCanvas {
  public:
    PixelCanvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Paints `paint` wherever `shape` is inside. Edges are anti-aliased over a pixel; a
    // `blur` (pixels) widens the edge into a soft falloff on both sides (shadows, glows).
    template <class Shape, class Paint>
    void Fill(const Shape& shape, const Paint& paint, float blur = 0);
    template <class Shape>
    void Fill(const Shape& shape, Rgba colour, float blur = 0) {
        Fill(shape, Solid{colour}, blur);
    }

    Rgba At(int x, int y) const;  // straight alpha
    // Row-major bytes R, G, B, A with straight alpha (what SDL's blending expects).
    std::vector<std::uint8_t> ToBytes() const;

  private:
    void Blend(int index, Rgba colour, float coverage);

    int width_;
    int height_;
    std::vector<Rgba> pixels_;  // premultiplied
};

template <class Shape, class Paint>
void PixelCanvas::Fill(const Shape& shape, const Paint& paint, float blur) {
    Box b = shape.bounds().Grown(blur + 1);
    int x0 = std::max(0, static_cast<int>(std::floor(b.x0)));
    int y0 = std::max(0, static_cast<int>(std::floor(b.y0)));
    int x1 = std::min(width_, static_cast<int>(std::ceil(b.x1)) + 1);
    int y1 = std::min(height_, static_cast<int>(std::ceil(b.y1)) + 1);
    float soft = std::max(blur, 0.5f);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            eng::Vec2 p{x + 0.5f, y + 0.5f};
            float d = shape(p);
            if (d >= soft) continue;
            float t = eng::Clamp01((soft - d) / (2 * soft));
            float coverage = blur > 0 ? t * t * (3 - 2 * t) : t;
            Blend(y * width_ + x, paint(p), coverage);
        }
    }
}

}  // namespace art
