#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Log.h"
#include "platform/art/DrawOrder.h"
#include "platform/art/FillOutline.h"
#include "platform/art/SpriteArt.h"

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

}  // namespace

struct SdlRenderer::Placement {
    eng::Vec2 center;  // output pixels
    float width;
    float height;
    float angle;  // degrees, clockwise on screen
};

namespace {

bool IsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// The cached bottom of the frame is painted in the output's own format, so that copying it
// out is a plain copy. A renderer over a surface has no window to ask: ours are ARGB8888.
Uint32 OutputFormat(SDL_Renderer* renderer) {
    SDL_Window* window = SDL_RenderGetWindow(renderer);
    const Uint32 unknown = SDL_PIXELFORMAT_UNKNOWN;
    const Uint32 format = window ? SDL_GetWindowPixelFormat(window) : unknown;
    return format == unknown ? static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888) : format;
}

bool Inside(const SDL_Rect& r, const SDL_Rect& area) {
    return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w &&
           r.y + r.h <= area.y + area.h;
}

SDL_Rect ToSdl(const eng::PixelRect& r) {
    return {r.x, r.y, r.w, r.h};
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const FontFiles& fonts)
    : renderer_(renderer),
      software_(IsSoftware(renderer)),
      outputFormat_(OutputFormat(renderer)),
      sprites_(renderer, software_),
      text_(renderer, fonts) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) SetOutputSize(w, h);
}

void SdlRenderer::SetOutputSize(int width, int height) {
    const bool same = width == mapping_.outputWidth() && height == mapping_.outputHeight();
    if (same && !SDL_RectEmpty(&canvasClip_)) return;
    mapping_ = art::CanvasMapping(width, height);
    eng::Vec2 origin = mapping_.areaOrigin(), size = mapping_.areaSize();
    canvasClip_ = {static_cast<int>(std::floor(origin.x)), static_cast<int>(std::floor(origin.y)),
                   static_cast<int>(std::ceil(size.x)), static_cast<int>(std::ceil(size.y))};
    underlay_.reset();
    plan_.Forget();
    redrawNeeded_ = true;
}

void SdlRenderer::SetCaching(bool on) {
    caching_ = on;
    plan_.Forget();
    redrawNeeded_ = true;
}

void SdlRenderer::RequestScreenshot(std::string path) {
    screenshotPath_ = std::move(path);
    screenshotWritten_ = false;
}

void SdlRenderer::Present(const eng::DrawList& list) {
    const bool unchanged =
        list.revision != 0 && &list == drawnList_ && list.revision == drawnRevision_;
    if (caching_ && unchanged && !redrawNeeded_ && screenshotPath_.empty()) return;
    Draw(list);
    if (!screenshotPath_.empty()) WriteScreenshot();
    SDL_RenderPresent(renderer_);
    ++framesPresented_;
}

void SdlRenderer::PresentClear(SDL_Renderer* renderer, const eng::Color& clear) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const art::CanvasMapping mapping(w, h);
    FillLetterboxed(renderer, mapping, clear);
    SDL_RenderPresent(renderer);
}

// The letterbox is a deeper shade of the canvas colour, so the bars recede.
void SdlRenderer::FillLetterboxed(SDL_Renderer* renderer, const art::CanvasMapping& mapping,
                                  const eng::Color& clear, bool whole) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Byte(clear.r * 0.55f), Byte(clear.g * 0.55f),
                           Byte(clear.b * 0.55f), 255);
    if (whole) {
        SDL_RenderClear(renderer);
    } else {
        SDL_RenderFillRect(renderer, nullptr);  // unlike clearing, it keeps to the clip
    }
    eng::Vec2 origin = mapping.areaOrigin(), size = mapping.areaSize();
    SDL_FRect area{origin.x, origin.y, size.x, size.y};
    SDL_SetRenderDrawColor(renderer, Byte(clear.r), Byte(clear.g), Byte(clear.b), 255);
    SDL_RenderFillRectF(renderer, &area);
}

void SdlRenderer::Draw(const eng::DrawList& list) {
    if (!caching_ || !DrawOverUnderlay(list)) {
        DrawBackground(list.clearColor);
        DrawItems(list, canvasClip_, Part::All, false);
    }
    sprites_.EndFrame();
    text_.EndFrame();
    drawnList_ = &list;
    drawnRevision_ = list.revision;
    redrawNeeded_ = false;
}

// Draws the items of `which` part clipped to `area` (only those touching it, with
// `onlyTouching`).
void SdlRenderer::DrawItems(const eng::DrawList& list, const SDL_Rect& area, Part which,
                            bool onlyTouching, size_t first) {
    clip_ = area;
    SDL_RenderSetClipRect(renderer_, &clip_);
    const eng::PixelRect region{area.x, area.y, area.w, area.h};
    for (size_t i = first; i < list.items.size(); ++i) {
        const eng::DrawItem& item = list.items[i];
        if (item.color.a <= 0.002f) continue;
        if (which != Part::All && plan_.onTop(i) != (which == Part::Top)) continue;
        if (onlyTouching && !(i < areas_.size() && areas_[i].bounds.Overlaps(region))) continue;
        if (item.kind == eng::DrawItem::Kind::Text) {
            DrawText(item);
        } else {
            DrawSprite(item);
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    clip_ = {};
}

// The frame is a copy of the underlay (kept in a texture, drawn again only where it changed)
// with the restless items over it. False if no texture can be had.
bool SdlRenderer::DrawOverUnderlay(const eng::DrawList& list) {
    const int w = mapping_.outputWidth(), h = mapping_.outputHeight();
    if (!underlay_ && !underlayFailed_) {
        underlay_.reset(
            SDL_CreateTexture(renderer_, outputFormat_, SDL_TEXTUREACCESS_TARGET, w, h));
        if (underlay_) SDL_SetTextureBlendMode(underlay_.get(), SDL_BLENDMODE_NONE);
        plan_.Forget();
    }
    if (!underlay_ || SDL_SetRenderTarget(renderer_, underlay_.get()) != 0) {
        if (!underlayFailed_) {
            eng::Log::Warning(std::string("Frames are drawn whole: no texture to keep them in: ") +
                              SDL_GetError());
        }
        underlayFailed_ = true;
        underlay_.reset();
        return false;
    }
    plan_.Compare(list);
    Measure(list);
    bounds_.resize(areas_.size());
    for (size_t i = 0; i < areas_.size(); ++i) bounds_[i] = areas_[i].bounds;
    plan_.Choose(bounds_);
    bool whole = plan_.repaintAll();
    if (!whole) {
        FindRepaints(list);
        whole = dirty_.area() * 2 >= static_cast<long long>(w) * h;
    }
    if (whole) {
        DrawUnder(list, {0, 0, w, h}, true);
    } else {
        for (const eng::PixelRect& r : dirty_.rects()) {
            const SDL_Rect area = ToSdl(r.Intersection({0, 0, w, h}));
            if (!SDL_RectEmpty(&area)) DrawUnder(list, area, false);
        }
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, underlay_.get(), nullptr, nullptr);
    DrawItems(list, canvasClip_, Part::Top, false);
    const long long all = static_cast<long long>(w) * h;
    repaintedShare_ = whole ? 1.0 : static_cast<double>(dirty_.area()) / all;
    onTop_ = plan_.topCount();
    if (++framesKept_ % 32 == 0) KeepCached(list);
    lastAreas_ = areas_;
    return true;
}

// The underlay's background and items in `area` (of the output; `whole`: all of it). Where an
// item overwrites the whole area (the full-canvas background does), nothing under it is drawn.
void SdlRenderer::DrawUnder(const eng::DrawList& list, const SDL_Rect& area, bool whole) {
    SDL_Rect inCanvas;
    const bool touchesCanvas = SDL_IntersectRect(&area, &canvasClip_, &inCanvas);
    const size_t first = touchesCanvas ? LastCover(inCanvas).value_or(0) : 0;
    const bool backdrop = !touchesCanvas || !BackdropHidden(area, inCanvas, first);
    if (whole) {
        DrawBackground(list.clearColor, true, backdrop);
    } else {
        DrawBackgroundIn(list.clearColor, area, backdrop);
    }
    if (touchesCanvas) DrawItems(list, inCanvas, Part::Under, !whole, first);
}

// The last item of the underlay that overwrites all of `area`, if any.
std::optional<size_t> SdlRenderer::LastCover(const SDL_Rect& area) const {
    const eng::PixelRect wanted{area.x, area.y, area.w, area.h};
    for (size_t i = areas_.size(); i-- > 0;) {
        if (!plan_.onTop(i) && areas_[i].opaque.Contains(wanted)) return i;
    }
    return std::nullopt;
}

// Whether what the backdrop paints inside `clip` is overwritten by one of the underlay's items
// from `first` on, drawn inside `itemsClip`. Found without painting the backdrop.
bool SdlRenderer::BackdropHidden(const SDL_Rect& clip, const SDL_Rect& itemsClip,
                                 size_t first) const {
    const eng::DrawItem item = art::BackdropItem(mapping_.canvasHeight());
    const Placement at = Place(item);
    SpriteCache::Entry shape;
    const auto [w, h] = art::PaintedSize(item.sprite, at.width, at.height);
    shape.width = w;
    shape.height = h;
    shape.margin = art::MarginPixels(item.sprite, w, h);
    const SDL_FRect dst = LayerRect(shape, at);
    const SDL_Rect painted{static_cast<int>(dst.x), static_cast<int>(dst.y),
                           static_cast<int>(dst.w), static_cast<int>(dst.h)};
    SDL_Rect seen;
    if (!SDL_IntersectRect(&painted, &clip, &seen)) return true;
    const eng::PixelRect wanted{seen.x, seen.y, seen.w, seen.h};
    const eng::PixelRect inItems{itemsClip.x, itemsClip.y, itemsClip.w, itemsClip.h};
    for (size_t i = first; i < areas_.size(); ++i) {
        if (plan_.onTop(i)) continue;
        if (areas_[i].opaque.Intersection(inItems).Contains(wanted)) return true;
    }
    return false;
}

// In software, an unturned, unfilled item at full alpha whose first layer is opaque is copied
// over what is under it (DrawStretched), or blended at full alpha, which leaves the same
// pixels: its whole-pixel rectangle hides what was drawn before it.
eng::PixelRect SdlRenderer::OpaqueRect(const eng::DrawItem& item, const Placement& at,
                                       const SpriteCache::Entry& entry,
                                       const SDL_FRect& dst) const {
    if (!software_ || item.rotation != 0 || at.angle != 0) return {};
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount < 1) return {};
    if (Byte(item.color.a) != 255 || entry.layers.empty() || !entry.layers[0].opaque) return {};
    return {static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
            static_cast<int>(dst.h)};
}

// The areas of this list's items: the last frame's for those unchanged, measured otherwise.
void SdlRenderer::Measure(const eng::DrawList& list) {
    const std::vector<int>& was = plan_.was();
    areas_.resize(list.items.size());
    for (size_t i = 0; i < list.items.size(); ++i) {
        const int before = i < was.size() ? was[i] : -1;
        areas_[i] = before >= 0 && static_cast<size_t>(before) < lastAreas_.size()
                        ? lastAreas_[static_cast<size_t>(before)]
                        : Measure(list.items[i]);
    }
}

// The underlay's area to draw again, grown over what a clip must not cut.
void SdlRenderer::FindRepaints(const eng::DrawList& list) {
    dirty_.Clear();
    for (size_t i : plan_.lastItemsToRepaint()) {
        if (i < lastAreas_.size()) dirty_.Add(lastAreas_[i].bounds);
    }
    for (size_t j : plan_.itemsToRepaint()) dirty_.Add(areas_[j].bounds);
    if (!software_) return;
    for (bool grown = true; grown;) {
        grown = false;
        for (size_t i = 0; i < list.items.size() && !grown; ++i) {
            if (!areas_[i].uncuttable || plan_.onTop(i)) continue;
            const eng::PixelRect& b = areas_[i].bounds;
            for (const eng::PixelRect& r : dirty_.rects()) {
                if (!r.Overlaps(b) || r.Contains(b)) continue;
                dirty_.Add(b);
                grown = true;
                break;
            }
        }
    }
}

// In software, some drawings come out differently where a clip cuts into them: turned and
// filled sprites, and sprites that SDL stretches on the fly because the canvas's own clip
// cuts them (see DrawStretched).
bool SdlRenderer::Uncuttable(const eng::DrawItem& item, const Placement& at,
                             const SDL_FRect& dst) const {
    if (item.rotation != 0 || at.angle != 0) return true;
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount < 1) return true;
    return StretchedOnTheFly(dst);
}

// Where the canvas's clip cuts a sprite inside the output, SDL stretches only the part left.
bool SdlRenderer::StretchedOnTheFly(const SDL_FRect& dst) const {
    const SDL_Rect pixels{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                          static_cast<int>(dst.h)};
    const SDL_Rect output{0, 0, mapping_.outputWidth(), mapping_.outputHeight()};
    return !Inside(pixels, canvasClip_) && Inside(pixels, output);
}

// The output pixels an item's drawing can touch (empty: none), and whether a clip may cut it.
SdlRenderer::Area SdlRenderer::Measure(const eng::DrawItem& item) {
    if (item.color.a <= 0.002f) return {};
    const Placement at = Place(item);
    if (item.kind == eng::DrawItem::Kind::Text) {
        int pixelSize = static_cast<int>(std::lround(item.fontSize * mapping_.pixelsPerUnit()));
        if (item.text.empty() || pixelSize < 1) return {};
        const TextCache::Entry* text = text_.Get(item.text, pixelSize, item.bold, item.align);
        if (!text) return {};
        float w = static_cast<float>(text->width), h = static_cast<float>(text->height);
        return {eng::CoveredPixels(TextMiddle(item, at, w), w, h, at.angle), false, {}};
    }
    if (at.width < 0.25f || at.height < 0.25f) return {};
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount <= 0) return {};
    const SpriteCache::Entry& entry = sprites_.Get(item.sprite, at.width, at.height);
    if (entry.width <= 0 || entry.height <= 0) return {};
    const SDL_FRect dst = LayerRect(entry, at);
    return {eng::CoveredPixels(at.center, dst.w, dst.h, at.angle),
            software_ && Uncuttable(item, at, dst), OpaqueRect(item, at, entry, dst)};
}

// What the kept frame shows is drawn again only where it changes: keep its sprites and texts
// from ageing out of their caches meanwhile, so that costs no painting by code.
void SdlRenderer::KeepCached(const eng::DrawList& list) {
    for (const eng::DrawItem& item : list.items) Measure(item);
}

double SdlRenderer::lastRepaintedShare() const {
    return repaintedShare_;
}

void SdlRenderer::DrawBackgroundIn(const eng::Color& clear, const SDL_Rect& area, bool backdrop) {
    clip_ = area;
    SDL_RenderSetClipRect(renderer_, &clip_);
    DrawBackground(clear, false, backdrop);
    SDL_RenderSetClipRect(renderer_, nullptr);
    clip_ = {};
}

void SdlRenderer::DrawBackground(const eng::Color& clear, bool whole, bool backdrop) {
    FillLetterboxed(renderer_, mapping_, clear, whole);
    if (backdrop) DrawSprite(art::BackdropItem(mapping_.canvasHeight()));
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
    for (size_t i = 0; i < entry.layers.size(); ++i) {
        const SpriteCache::Layer& layer = entry.layers[i];
        eng::Color c = layer.tinted ? item.color : eng::Color{1, 1, 1, item.color.a};
        SDL_Color colour{Byte(c.r * dim), Byte(c.g * dim), Byte(c.b * dim), Byte(c.a)};
        DrawLayer(entry, i, at, colour, item);
    }
}

// Where a sprite's layers go: the item's rectangle with the sprite's margin around it.
SDL_FRect SdlRenderer::LayerRect(const SpriteCache::Entry& entry, const Placement& at) {
    float kx = at.width / entry.width, ky = at.height / entry.height;
    float fullW = (entry.width + 2 * entry.margin) * kx;
    float fullH = (entry.height + 2 * entry.margin) * ky;
    return {at.center.x - fullW / 2, at.center.y - fullH / 2, fullW, fullH};
}

void SdlRenderer::DrawLayer(const SpriteCache::Entry& entry, size_t layer, const Placement& at,
                            SDL_Color colour, const eng::DrawItem& item) {
    const SDL_FRect dst = LayerRect(entry, at);
    const bool filled = item.fillMethod != eng::FillMethod::None && item.fillAmount < 1;
    if (!filled && at.angle == 0 && caching_ && DrawStretched(entry, layer, dst, colour)) return;
    SDL_Texture* texture = sprites_.Texture(entry, layer);
    if (!texture) return;
    if (filled) {
        DrawFilled(texture, at, dst.w, dst.h, colour, item);
        return;
    }
    SDL_SetTextureColorMod(texture, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(texture, colour.a);
    if (at.angle == 0) {
        SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
    } else {
        SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, at.angle, nullptr, SDL_FLIP_NONE);
    }
}

// The software renderer copies to whole pixels (it truncates the rectangle) and, for another
// size, stretches the texture into one of that size first: a copy already of that size
// looks the same, and stays the same where a redrawn area's clip cuts it. Where the canvas's
// clip cuts into the stretch, SDL stretches only the part left: drawn that way, as whole.
bool SdlRenderer::DrawStretched(const SpriteCache::Entry& entry, size_t layer, const SDL_FRect& dst,
                                SDL_Color colour) {
    if (!software_) return false;
    const SDL_Rect pixels{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                          static_cast<int>(dst.h)};
    if (StretchedOnTheFly(dst)) return false;
    const bool cut = !SDL_RectEmpty(&clip_) && !Inside(pixels, clip_);
    // An opaque picture at full alpha covers what is under it: a plain copy, not a blend, and
    // of a copy tinted already once its colour has shown twice (a colour that changes every
    // frame would make a copy a frame).
    const bool covers = entry.layers[layer].opaque && colour.a == 255;
    const SpriteCache::Tint tint{colour, outputFormat_};
    if (SDL_Texture* tinted =
            covers ? sprites_.Stretched(entry, layer, pixels.w, pixels.h, false, &tint) : nullptr) {
        SDL_SetTextureBlendMode(tinted, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(renderer_, tinted, nullptr, &pixels);
        return true;
    }
    SDL_Texture* sized = sprites_.Stretched(entry, layer, pixels.w, pixels.h, cut);
    if (!sized) return false;
    SDL_SetTextureColorMod(sized, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(sized, colour.a);
    SDL_SetTextureBlendMode(sized, covers ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(renderer_, sized, nullptr, &pixels);
    return true;
}

void SdlRenderer::DrawFilled(SDL_Texture* texture, const Placement& at, float fullW, float fullH,
                             SDL_Color colour, const eng::DrawItem& item) {
    std::vector<eng::Vec2> outline =
        art::FilledOutline(item, at.width, at.height, fullW / 2, fullH / 2);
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
    eng::Vec2 middle = TextMiddle(item, at, w);
    float dim = item.dimmed ? kDimmed : 1.0f;
    SDL_SetTextureColorMod(text->texture.get(), Byte(item.color.r * dim), Byte(item.color.g * dim),
                           Byte(item.color.b * dim));
    SDL_SetTextureAlphaMod(text->texture.get(), Byte(item.color.a));
    SDL_FRect dst{middle.x - w / 2, middle.y - h / 2, w, h};
    SDL_RenderCopyExF(renderer_, text->texture.get(), nullptr, &dst, at.angle, nullptr,
                      SDL_FLIP_NONE);
}

// Where a text w pixels wide is centred: by its alignment in the item, then turned with it.
eng::Vec2 SdlRenderer::TextMiddle(const eng::DrawItem& item, const Placement& at, float w) {
    float x = 0;  // the text's centre, from the item's centre, before the turn
    if (item.align == eng::TextAlign::Left) x = -at.width / 2 + w / 2;
    if (item.align == eng::TextAlign::Right) x = at.width / 2 - w / 2;
    return at.center + Turn({x, 0}, at.angle);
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
