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

std::vector<std::uint8_t> PixelCanvas::ToBytes() const {
    std::vector<std::uint8_t> out(pixels_.size() * 4);
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(eng::Clamp01(v) * 255));
    };
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            size_t i = static_cast<size_t>(y) * width_ + x;
            Rgba c = pixels_[i].a > 0 ? At(x, y) : BleedColour(x, y);
            out[i * 4 + 0] = byte(c.r);
            out[i * 4 + 1] = byte(c.g);
            out[i * 4 + 2] = byte(c.b);
            out[i * 4 + 3] = byte(pixels_[i].a);
        }
    }
    return out;
}

// A clear pixel takes its painted neighbours' colour, so filtering at a scaled edge blends
// towards the shape's colour rather than towards black.
Rgba PixelCanvas::BleedColour(int x, int y) const {
    Rgba sum{0, 0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
            const Rgba& p = pixels_[static_cast<size_t>(ny) * width_ + nx];
            sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b, sum.a + p.a};
        }
    }
    if (sum.a <= 0) return {0, 0, 0, 0};
    return {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, 0};
}

}  // namespace art
