// Paints the app icons with the game's own art: four blocks of piece colours in a 2 x 2 square
// on the game's background. Run at build time. Given sizes, it paints icon-N.png at each (the
// desktop's hicolor icons); without, the page's: the plain icons (icon-192.png, icon-512.png)
// fill most of a rounded square; the maskable one (icon-maskable-512.png) keeps the blocks
// inside the middle 80 % that every mask leaves, on a background to the edges; the home-screen
// icon of Apple's phones (apple-touch-icon.png, 180 pixels) is square, as they round it
// themselves.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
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

struct IconStyle {
    float blocks;  // the share of the side the 2 x 2 blocks span
    bool rounded;  // corners cut round, clear outside
};

// How much of the pixel (x, y) a square of `size` with corners of radius `r` covers.
float RoundedCover(int x, int y, int size, float r) {
    const float px = x + 0.5f, py = y + 0.5f;
    const float cx = std::clamp(px, r, size - r), cy = std::clamp(py, r, size - r);
    const float d = std::hypot(px - cx, py - cy) - r;
    return eng::Clamp01(0.5f - d);
}

bool PaintIcon(int size, const std::string& path, const IconStyle& style) {
    const eng::Color& back = app::style::kBackground;
    std::vector<Pixel> image(static_cast<size_t>(size * size), Pixel{back.r, back.g, back.b});
    int gap = static_cast<int>(std::lround(size * 0.02));
    int block = static_cast<int>(std::lround((size * style.blocks - gap) / 2));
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
            const float cover = style.rounded ? RoundedCover(x, y, size, size * 0.18f) : 1.0f;
            out[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    }
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: paint_web_icons DIR [SIZE...]\n");
        return 2;
    }
    struct Icon {
        std::string name;
        int size;
        IconStyle style;
    };
    const IconStyle plain{0.78f, true}, maskable{0.6f, false}, apple{0.7f, false};
    std::vector<Icon> icons;
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 16 || size > 1024) {
            std::fprintf(stderr, "paint_web_icons: a size is 16 to 1024 pixels, not '%s'\n",
                         argv[i]);
            return 2;
        }
        icons.push_back({"icon-" + std::to_string(size) + ".png", static_cast<int>(size), plain});
    }
    if (icons.empty()) {
        icons = {{"icon-192.png", 192, plain},
                 {"icon-512.png", 512, plain},
                 {"icon-maskable-512.png", 512, maskable},
                 {"apple-touch-icon.png", 180, apple}};
    }
    for (const Icon& icon : icons) {
        std::string path = std::string(argv[1]) + "/" + icon.name;
        if (!PaintIcon(icon.size, path, icon.style)) {
            std::fprintf(stderr, "paint_web_icons: cannot write %s: %s\n", path.c_str(),
                         SDL_GetError());
            return 1;
        }
    }
    return 0;
}
