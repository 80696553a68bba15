// Paints the app icons (the page's icon-192.png and icon-512.png, the desktop's hicolor ones)
// with the game's own art: four blocks of piece colours in a 2 x 2 square on the game's
// background. Run at build time.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Style.h"
#include "platform/art/SpriteArt.h"

namespace {

struct Pixel {
    float r, g, b;
};

// Lays the sprite's layers over `image` at (x0, y0), the tinted ones multiplied by `tint`.
void Composite(std::vector<Pixel>& image, int size, const art::SpriteImage& sprite, int x0, int y0,
               const eng::Color& tint) {
    for (const art::SpriteLayer& layer : sprite.layers) {
        for (int y = 0; y < layer.pixels.height(); ++y) {
            for (int x = 0; x < layer.pixels.width(); ++x) {
                int tx = x0 + x - sprite.margin, ty = y0 + y - sprite.margin;
                if (tx < 0 || ty < 0 || tx >= size || ty >= size) continue;
                art::Rgba c = layer.pixels.At(x, y);
                if (layer.tinted) c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a};
                Pixel& p = image[static_cast<size_t>(ty * size + tx)];
                p = {p.r + (c.r - p.r) * c.a, p.g + (c.g - p.g) * c.a, p.b + (c.b - p.b) * c.a};
            }
        }
    }
}

bool PaintIcon(int size, const std::string& path) {
    const eng::Color& back = app::style::kBackground;
    std::vector<Pixel> image(static_cast<size_t>(size * size), Pixel{back.r, back.g, back.b});
    // Inside the maskable safe zone (the middle 80 %), with a gap between the blocks.
    int block = static_cast<int>(std::lround(size * 0.29));
    int gap = static_cast<int>(std::lround(size * 0.02));
    int start = (size - 2 * block - gap) / 2;
    art::SpriteImage unit = art::PaintSprite("unit", block, block);
    for (int k = 0; k < 4; ++k) {
        int x = start + (k % 2) * (block + gap), y = start + (k / 2) * (block + gap);
        Composite(image, size, unit, x, y, app::style::PieceColor(k * 2));
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    auto* bytes = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Pixel& p = image[static_cast<size_t>(y * size + x)];
            std::uint8_t* out = bytes + y * surface->pitch + x * 4;
            out[0] = static_cast<std::uint8_t>(std::lround(eng::Clamp01(p.r) * 255));
            out[1] = static_cast<std::uint8_t>(std::lround(eng::Clamp01(p.g) * 255));
            out[2] = static_cast<std::uint8_t>(std::lround(eng::Clamp01(p.b) * 255));
            out[3] = 255;
        }
    }
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace

// DIR [SIZE...]: icon-SIZE.png for each size (the page's 192 and 512 by default; the desktop's
// hicolor sizes when installed).
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: paint_web_icons DIR [SIZE...]\n");
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 16 || size > 1024) {
            std::fprintf(stderr, "paint_web_icons: a size is 16 to 1024 pixels, not '%s'\n",
                         argv[i]);
            return 2;
        }
        sizes.push_back(static_cast<int>(size));
    }
    if (sizes.empty()) sizes = {192, 512};
    for (int size : sizes) {
        std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        if (!PaintIcon(size, path)) {
            std::fprintf(stderr, "paint_web_icons: cannot write %s: %s\n", path.c_str(),
                         SDL_GetError());
            return 1;
        }
    }
    return 0;
}
