#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Log.h"

namespace sdl {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDimmed = 0.6f;  // how much a dimmed item keeps of its brightness

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(eng::Clamp01(v) * 255));
}

// A local point (y down, before the turn) turned by the item's angle on screen.
eng::Vec2 Turn(eng::Vec2 local, float degreesClockwise) {
    if (degreesClockwise == 0) return local;
    float a = degreesClockwise * kPi / 180;
    float c = std::cos(a), s = std::sin(a);
    return {local.x * c - local.y * s, local.x * s + local.y * c};
}

// Where a ray from the centre at `angle` (y down) leaves a centred rectangle.
eng::Vec2 RayToEdge(float angle, float halfW, float halfH) {
    float dx = std::cos(angle), dy = std::sin(angle);
    float tx = std::fabs(dx) > 1e-6f ? halfW / std::fabs(dx) : 1e30f;
    float ty = std::fabs(dy) > 1e-6f ? halfH / std::fabs(dy) : 1e30f;
    float t = std::min(tx, ty);
    return {dx * t, dy * t};
}

// The outline of the filled part, in local pixels about the item's centre (y down): a
// polygon to be drawn as a fan from its first point.
std::vector<eng::Vec2> FilledOutline(const eng::DrawItem& item, float itemW, float itemH,
                                     float halfW, float halfH) {
    float f = eng::Clamp01(item.fillAmount);
    if (item.fillMethod == eng::FillMethod::Horizontal) {
        float right = -itemW / 2 + f * itemW;
        return {{-halfW, -halfH}, {right, -halfH}, {right, halfH}, {-halfW, halfH}};
    }
    if (item.fillMethod == eng::FillMethod::Vertical) {
        float top = itemH / 2 - f * itemH;
        return {{-halfW, top}, {halfW, top}, {halfW, halfH}, {-halfW, halfH}};
    }
    // Radial: clockwise from the top, through the corners the sweep passes.
    float start = -kPi / 2, sweep = f * 2 * kPi;
    std::vector<eng::Vec2> points{{0, 0}, RayToEdge(start, halfW, halfH)};
    std::vector<float> corners;
    for (eng::Vec2 c : {eng::Vec2(halfW, -halfH), eng::Vec2(halfW, halfH), eng::Vec2(-halfW, halfH),
                        eng::Vec2(-halfW, -halfH)}) {
        float rel = std::fmod(std::atan2(c.y, c.x) - start + 4 * kPi, 2 * kPi);
        if (rel < sweep) corners.push_back(rel);
    }
    std::sort(corners.begin(), corners.end());
    for (float rel : corners) points.push_back(RayToEdge(start + rel, halfW, halfH));
    points.push_back(RayToEdge(start + sweep, halfW, halfH));
    return points;
}

}  // namespace

struct SdlRenderer::Placement {
    eng::Vec2 center;  // output pixels
    float width;
    float height;
    float angle;  // degrees, clockwise on screen
};

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const FontFiles& fonts)
    : renderer_(renderer), sprites_(renderer), text_(renderer, fonts) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) SetOutputSize(w, h);
}

void SdlRenderer::SetOutputSize(int width, int height) {
    mapping_ = art::CanvasMapping(width, height);
}

void SdlRenderer::RequestScreenshot(std::string path) {
    screenshotPath_ = std::move(path);
    screenshotWritten_ = false;
}

void SdlRenderer::Present(const eng::DrawList& list) {
    Draw(list);
    if (!screenshotPath_.empty()) WriteScreenshot();
    SDL_RenderPresent(renderer_);
}

void SdlRenderer::Draw(const eng::DrawList& list) {
    DrawBackground(list.clearColor);
    eng::Vec2 origin = mapping_.areaOrigin(), size = mapping_.areaSize();
    SDL_Rect clip{static_cast<int>(std::floor(origin.x)), static_cast<int>(std::floor(origin.y)),
                  static_cast<int>(std::ceil(size.x)), static_cast<int>(std::ceil(size.y))};
    SDL_RenderSetClipRect(renderer_, &clip);
    for (const eng::DrawItem& item : list.items) {
        if (item.color.a <= 0.002f) continue;
        if (item.kind == eng::DrawItem::Kind::Text) {
            DrawText(item);
        } else {
            DrawSprite(item);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    sprites_.EndFrame();
    text_.EndFrame();
}

void SdlRenderer::DrawBackground(const eng::Color& clear) {
    // The letterbox is a deeper shade of the canvas colour, so the bars recede.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(clear.r * 0.55f), Byte(clear.g * 0.55f),
                           Byte(clear.b * 0.55f), 255);
    SDL_RenderClear(renderer_);
    eng::Vec2 origin = mapping_.areaOrigin(), size = mapping_.areaSize();
    SDL_FRect area{origin.x, origin.y, size.x, size.y};
    SDL_SetRenderDrawColor(renderer_, Byte(clear.r), Byte(clear.g), Byte(clear.b), 255);
    SDL_RenderFillRectF(renderer_, &area);
    eng::DrawItem backdrop;
    backdrop.sprite = "backdrop";
    backdrop.center = {art::CanvasMapping::kCanvasWidth / 2, art::CanvasMapping::kCanvasHeight / 2};
    backdrop.size = {art::CanvasMapping::kCanvasWidth, art::CanvasMapping::kCanvasHeight};
    DrawSprite(backdrop);
}

SdlRenderer::Placement SdlRenderer::Place(const eng::DrawItem& item) const {
    float scale = mapping_.pixelsPerUnit();
    return {mapping_.CanvasToPixel(item.center), std::fabs(item.size.x) * scale,
            std::fabs(item.size.y) * scale, -item.rotation};
}

void SdlRenderer::DrawSprite(const eng::DrawItem& item) {
    Placement at = Place(item);
    if (at.width < 0.25f || at.height < 0.25f) return;
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount <= 0) return;
    const SpriteCache::Entry& entry = sprites_.Get(item.sprite, at.width, at.height);
    float dim = item.dimmed ? kDimmed : 1.0f;
    for (const SpriteCache::Layer& layer : entry.layers) {
        eng::Color c = layer.tinted ? item.color : eng::Color{1, 1, 1, item.color.a};
        SDL_Color colour{Byte(c.r * dim), Byte(c.g * dim), Byte(c.b * dim), Byte(c.a)};
        DrawLayer(layer.texture.get(), entry, at, colour, item);
    }
}

void SdlRenderer::DrawLayer(SDL_Texture* texture, const SpriteCache::Entry& entry,
                            const Placement& at, SDL_Color colour, const eng::DrawItem& item) {
    float kx = at.width / entry.width, ky = at.height / entry.height;
    float fullW = (entry.width + 2 * entry.margin) * kx;
    float fullH = (entry.height + 2 * entry.margin) * ky;
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount < 1) {
        DrawFilled(texture, at, fullW, fullH, colour, item);
        return;
    }
    SDL_SetTextureColorMod(texture, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(texture, colour.a);
    SDL_FRect dst{at.center.x - fullW / 2, at.center.y - fullH / 2, fullW, fullH};
    if (at.angle == 0) {
        SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
    } else {
        SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, at.angle, nullptr, SDL_FLIP_NONE);
    }
}

void SdlRenderer::DrawFilled(SDL_Texture* texture, const Placement& at, float fullW, float fullH,
                             SDL_Color colour, const eng::DrawItem& item) {
    std::vector<eng::Vec2> outline = FilledOutline(item, at.width, at.height, fullW / 2, fullH / 2);
    std::vector<SDL_Vertex> vertices;
    for (eng::Vec2 p : outline) {
        eng::Vec2 screen = at.center + Turn(p, at.angle);
        SDL_Vertex v;
        v.position = {screen.x, screen.y};
        v.color = colour;  // geometry ignores the texture's colour and alpha mods
        // SDL refuses coordinates a rounding error outside 0..1.
        v.tex_coord = {eng::Clamp01((p.x + fullW / 2) / fullW),
                       eng::Clamp01((p.y + fullH / 2) / fullH)};
        vertices.push_back(v);
    }
    std::vector<int> indices;
    for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) {
        indices.insert(indices.end(), {0, i, i + 1});
    }
    if (indices.empty()) return;
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void SdlRenderer::DrawText(const eng::DrawItem& item) {
    if (item.text.empty()) return;
    Placement at = Place(item);
    int pixelSize = static_cast<int>(std::lround(item.fontSize * mapping_.pixelsPerUnit()));
    if (pixelSize < 1) return;
    const TextCache::Entry* text = text_.Get(item.text, pixelSize, item.bold, item.align);
    if (!text) return;
    float w = static_cast<float>(text->width), h = static_cast<float>(text->height);
    float x = 0;  // the text's centre, from the item's centre, before the turn
    if (item.align == eng::TextAlign::Left) x = -at.width / 2 + w / 2;
    if (item.align == eng::TextAlign::Right) x = at.width / 2 - w / 2;
    eng::Vec2 middle = at.center + Turn({x, 0}, at.angle);
    float dim = item.dimmed ? kDimmed : 1.0f;
    SDL_SetTextureColorMod(text->texture.get(), Byte(item.color.r * dim), Byte(item.color.g * dim),
                           Byte(item.color.b * dim));
    SDL_SetTextureAlphaMod(text->texture.get(), Byte(item.color.a));
    SDL_FRect dst{middle.x - w / 2, middle.y - h / 2, w, h};
    SDL_RenderCopyExF(renderer_, text->texture.get(), nullptr, &dst, at.angle, nullptr,
                      SDL_FLIP_NONE);
}

SurfacePtr SdlRenderer::ReadPixels() const {
    int w = mapping_.outputWidth(), h = mapping_.outputHeight();
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return nullptr;
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels,
                             surface->pitch) != 0) {
        eng::Log::Error(std::string("Cannot read the drawn pixels: ") + SDL_GetError());
        return nullptr;
    }
    return surface;
}

void SdlRenderer::WriteScreenshot() {
    std::string path = std::move(screenshotPath_);
    screenshotPath_.clear();
    SurfacePtr surface = ReadPixels();
    screenshotWritten_ = surface && IMG_SavePNG(surface.get(), path.c_str()) == 0;
    if (screenshotWritten_) {
        eng::Log::Info("Screenshot " + path);
    } else {
        eng::Log::Error("Cannot write the screenshot " + path + ": " + SDL_GetError());
    }
}

}  // namespace sdl
