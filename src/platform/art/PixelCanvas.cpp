#include "platform/art/PixelCanvas.h"

namespace art {

PixelCanvas::PixelCanvas(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * height_, Rgba{0, 0, 0, 0}) {}

void PixelCanvas::Blend(int index, Rgba c, float coverage) {
    float a = eng::Clamp01(c.a * coverage);
    if (a <= 0) return;
    Rgba& d = pixels_[index];
    float keep = 1 - a;
    d.r = c.r * a + d.r * keep;
    d.g = c.g * a + d.g * keep;
    d.b = c.b * a + d.b * keep;
    d.a = a + d.a * keep;
}

Rgba PixelCanvas::At(int x, int y) const {
    const Rgba& p = pixels_[static_cast<size_t>(y) * width_ + x];
    if (p.a <= 0) return {0, 0, 0, 0};
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

namespace {

// lround(clamp(v) * 255), for the values a canvas holds: in double, where adding a half is
// exact, so the truncation rounds as lround does.
std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(static_cast<double>(eng::Clamp01(v)) * 255.0 + 0.5);
}

}  // namespace

// A clear pixel takes its painted neighbours' colour, so filtering at a scaled edge blends
// towards the shape's colour rather than towards black: the 3x3 sum of premultiplied
// neighbours, divided by its alpha. The sums are separable (rows first, three rows kept at a
// time), which matters: a sprite is mostly clear.
std::vector<std::uint8_t> PixelCanvas::ToBytes() const {
    const size_t w = static_cast<size_t>(width_), h = static_cast<size_t>(height_);
    std::vector<std::uint8_t> out(pixels_.size() * 4);
    auto add = [](Rgba a, const Rgba& b) {
        return Rgba{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
    };
    // Row y's pixels, each with its left and right neighbours.
    auto across = [&](size_t y, std::vector<Rgba>& into) {
        const Rgba* row = &pixels_[y * w];
        for (size_t x = 0; x < w; ++x) {
            Rgba s = row[x];
            if (x > 0) s = add(s, row[x - 1]);
            if (x + 1 < w) s = add(s, row[x + 1]);
            into[x] = s;
        }
    };
    std::vector<Rgba> above(w), here(w), below(w);
    across(0, here);
    for (size_t y = 0; y < h; ++y) {
        if (y + 1 < h) across(y + 1, below);
        for (size_t x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            const Rgba& p = pixels_[i];
            std::uint8_t* o = &out[i * 4];
            if (p.a > 0) {
                o[0] = Byte(p.r / p.a);
                o[1] = Byte(p.g / p.a);
                o[2] = Byte(p.b / p.a);
                o[3] = Byte(p.a);
                continue;
            }
            Rgba sum = here[x];
            if (y > 0) sum = add(sum, above[x]);
            if (y + 1 < h) sum = add(sum, below[x]);
            if (sum.a <= 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            o[0] = Byte(sum.r / sum.a);
            o[1] = Byte(sum.g / sum.a);
            o[2] = Byte(sum.b / sum.a);
            o[3] = 0;
        }
        std::swap(above, here);
        std::swap(here, below);
    }
    return out;
}

}  // namespace art
