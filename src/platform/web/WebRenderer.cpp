#include "platform/web/WebRenderer.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/art/DrawOrder.h"
#include "platform/art/FillOutline.h"
#include "platform/art/SpriteArt.h"

// clang-format off
// Begins drawing on a canvas (0: the lower, kept one; 1: the upper one) inside `clip` (output
// pixels): the lower one is filled there with the letterbox and the canvas colour, the upper
// one cleared.
EM_JS(void, bp_canvas_begin, (int layer, int r, int g, int b, float x, float y, float w, float h,
                              int cx, int cy, int cw, int ch), {
    bpCanvas.begin(layer, r, g, b, x, y, w, h, cx, cy, cw, ch);
});
EM_JS(void, bp_canvas_end, (), { bpCanvas.end(); });
EM_JS(void, bp_canvas_upload, (int id, const std::uint8_t* rgba, int w, int h), {
    bpCanvas.upload(id, HEAPU8.subarray(rgba, rgba + w * h * 4), w, h);
});
EM_JS(void, bp_canvas_release, (int id), { bpCanvas.release(id); });
EM_JS(void, bp_canvas_sprite, (int id, float cx, float cy, float w, float h, float degrees,
                               int r, int g, int b, int a, const float* outline, int points), {
    const clip = points > 0 ? HEAPF32.subarray(outline >> 2, (outline >> 2) + points * 2) : null;
    bpCanvas.sprite(id, cx, cy, w, h, degrees, r, g, b, a, clip);
});
EM_JS(void, bp_canvas_text, (const char* text, int px, int bold, int align, float cx, float cy,
                             float boxW, float degrees, int r, int g, int b, int a), {
    bpCanvas.text(UTF8ToString(text), px, bold, align, cx, cy, boxW, degrees, r, g, b, a);
});
EM_JS(float, bp_canvas_measure, (const char* text, int px, int bold), {
    return bpCanvas.measure(UTF8ToString(text), px, bold);
});
// The sprite kept from an earlier visit (see web_canvas.js): its layers get the image ids
// from `firstId` on; answers how many, with the metrics written to `metrics` (width, height,
// margin, then each layer's tint flag), or 0 when none is kept.
EM_JS(int, bp_canvas_kept, (const char* key, int firstId, int* metrics), {
    return bpCanvas.kept(UTF8ToString(key), firstId, metrics >> 2, HEAP32);
});
EM_JS(void, bp_canvas_keep, (const char* key, int width, int height, int margin,
                             const int* ids, const int* tinted, int layers), {
    bpCanvas.keep(UTF8ToString(key), width, height, margin,
                  Array.from(HEAP32.subarray(ids >> 2, (ids >> 2) + layers)),
                  Array.from(HEAP32.subarray(tinted >> 2, (tinted >> 2) + layers)));
});
EM_JS(void, bp_canvas_snapshot, (), { bpCanvas.lastSnapshot = bpCanvas.snapshot(); });
EM_JS(int, bp_canvas_differing, (int tolerance), {
    const n = bpCanvas.differing(bpCanvas.lastSnapshot, bpCanvas.snapshot(), tolerance);
    bpCanvas.lastSnapshot = null;
    return n;
});
// clang-format on

namespace web {

namespace {

constexpr float kDimmed = 0.6f;  // how much a dimmed item keeps of its brightness
constexpr std::uint64_t kKeepFrames = 240;
// Sprites not drawn for kKeepFrames are kept up to this many bytes of images, the least
// recently drawn going first: an effect's sizes come back at every clear, and painting them
// again is what made its frames late.
constexpr std::size_t kIdleSpriteBytes = std::size_t{16} << 20;
constexpr std::uint64_t kDropCheckFrames = 60;
// Sprites painted in one frame, beyond those with no painted size to stand in for them. An
// item growing or shrinking asks for a new size every frame, and painting one can take longer
// than the frame: meanwhile the nearest size painted of the same sprite is drawn stretched (as
// the desktop stretches its textures), and the frame after draws it again at its own.
constexpr int kPaintsPerFrame = 1;
constexpr float kNearestScale = 1.5f;  // how far a stand-in's size may be from the size asked
constexpr float kStandInPad = 0.05f;   // of a stand-in's area, for margins rounded otherwise
constexpr int kLargestTextSize = 600;  // pixels, as the desktop caps it
constexpr float kLineSkip = 1.164f;    // as web_canvas.js spaces lines
constexpr std::size_t kMostTextWidths = 4096;
constexpr int kMostLayers = 8;

int Byte(float v) {
    return static_cast<int>(std::lround(eng::Clamp01(v) * 255));
}

eng::Vec2 Turn(eng::Vec2 local, float degreesClockwise) {
    if (degreesClockwise == 0) return local;
    const float a = degreesClockwise * 3.14159265f / 180;
    const float c = std::cos(a), s = std::sin(a);
    return {local.x * c - local.y * s, local.x * s + local.y * c};
}

}  // namespace

WebRenderer::~WebRenderer() {
    for (const auto& [key, sprite] : sprites_) {
        for (const Layer& layer : sprite.layers) bp_canvas_release(layer.image);
    }
}

void WebRenderer::SetOutputSize(int width, int height) {
    mapping_ = art::CanvasMapping(width, height);
    plan_.Forget();
    redrawNeeded_ = true;
}

void WebRenderer::SetCaching(bool on) {
    caching_ = on;
    plan_.Forget();
    redrawNeeded_ = true;
}

void WebRenderer::Present(const eng::DrawList& list) {
    const bool unchanged =
        list.revision != 0 && &list == drawnList_ && list.revision == drawnRevision_;
    drewLast_ = !(caching_ && unchanged && !redrawNeeded_);
    if (!drewLast_) return;
    paintsLeft_ = kPaintsPerFrame;
    standIns_.swap(lastStandIns_);
    standIns_.clear();
    if (caching_) {
        DrawKept(list);
    } else {
        DrawWhole(list);
    }
    drawnList_ = &list;
    drawnRevision_ = list.revision;
    redrawNeeded_ = !standIns_.empty();  // drawn again at their own size next frame
    ++framesDrawn_;
    DropUnused();
    ++frame_;
}

int WebRenderer::DifferenceFromWhole(int tolerance) {
    if (!drawnList_) return 0;
    bp_canvas_snapshot();
    DrawWhole(*drawnList_);
    const int differing = bp_canvas_differing(tolerance);
    plan_.Forget();
    redrawNeeded_ = true;
    return differing;
}

// Everything on the lower canvas, the upper one cleared.
void WebRenderer::DrawWhole(const eng::DrawList& list) {
    const eng::PixelRect all{0, 0, mapping_.outputWidth(), mapping_.outputHeight()};
    const eng::Color& clear = list.clearColor;
    const eng::Vec2 origin = mapping_.areaOrigin(), size = mapping_.areaSize();
    bp_canvas_begin(1, 0, 0, 0, origin.x, origin.y, size.x, size.y, all.x, all.y, all.w, all.h);
    bp_canvas_end();
    bp_canvas_begin(0, Byte(clear.r), Byte(clear.g), Byte(clear.b), origin.x, origin.y, size.x,
                    size.y, all.x, all.y, all.w, all.h);
    DrawItems(list, Part::All, nullptr);
    bp_canvas_end();
    lastTop_.clear();
}

// The lower canvas again where its part changed; the upper one where its items were and are.
void WebRenderer::DrawKept(const eng::DrawList& list) {
    const int w = mapping_.outputWidth(), h = mapping_.outputHeight();
    const eng::PixelRect all{0, 0, w, h};
    plan_.Compare(list);
    MeasureAll(list);
    plan_.Choose(areas_);
    const eng::Color& clear = list.clearColor;
    const eng::Vec2 origin = mapping_.areaOrigin(), size = mapping_.areaSize();
    auto begin = [&](int layer, const eng::PixelRect& r) {
        bp_canvas_begin(layer, Byte(clear.r), Byte(clear.g), Byte(clear.b), origin.x, origin.y,
                        size.x, size.y, r.x, r.y, r.w, r.h);
    };
    bool whole = plan_.repaintAll();
    if (!whole) {
        dirty_.Clear();
        for (size_t i : plan_.lastItemsToRepaint()) {
            if (i < lastAreas_.size()) dirty_.Add(lastAreas_[i]);
        }
        for (size_t j : plan_.itemsToRepaint()) dirty_.Add(areas_[j]);
        for (const eng::PixelRect& r : lastStandIns_) dirty_.Add(r);
        whole = dirty_.area() * 2 >= static_cast<long long>(w) * h;
    }
    if (whole) {
        begin(0, all);
        DrawItems(list, Part::Under, nullptr);
        bp_canvas_end();
    } else {
        for (const eng::PixelRect& r : dirty_.rects()) {
            const eng::PixelRect in = r.Intersection(all);
            if (in.empty()) continue;
            begin(0, in);
            DrawItems(list, Part::Under, &in);
            bp_canvas_end();
        }
    }
    // The upper canvas: cleared where its items were, drawn where they are.
    eng::DirtyRegion top;
    for (const eng::PixelRect& r : lastTop_) top.Add(r);
    for (const eng::PixelRect& r : lastStandIns_) top.Add(r);
    std::vector<eng::PixelRect> nowTop;
    for (size_t i = 0; i < areas_.size(); ++i) {
        if (plan_.onTop(i) && !areas_[i].empty()) nowTop.push_back(areas_[i]);
    }
    for (const eng::PixelRect& r : nowTop) top.Add(r);
    for (const eng::PixelRect& r : top.rects()) {
        const eng::PixelRect in = r.Intersection(all);
        if (in.empty()) continue;
        begin(1, in);
        DrawItems(list, Part::Top, &in);
        bp_canvas_end();
    }
    lastTop_ = std::move(nowTop);
    lastAreas_ = areas_;
    if (++framesKept_ % 32 == 0) KeepCached(list);
}

// What the kept frame shows is drawn again only where it changes: keep its sprites from
// ageing out meanwhile, so a later repair of the lower canvas paints nothing.
void WebRenderer::KeepCached(const eng::DrawList& list) {
    const float scale = mapping_.pixelsPerUnit();
    for (const eng::DrawItem& item : list.items) {
        const float w = std::fabs(item.size.x) * scale, h = std::fabs(item.size.y) * scale;
        if (item.kind == eng::DrawItem::Kind::Sprite && w >= 0.25f && h >= 0.25f) {
            auto [pw, ph] = art::PaintedSize(item.sprite, w, h);
            if (auto it = sprites_.find(KeyOf(item.sprite, pw, ph)); it != sprites_.end()) {
                it->second.lastUsed = frame_;
            }
        }
    }
}

// The items of `which` part, only those touching `only` when given; the backdrop first on the
// lower canvas.
void WebRenderer::DrawItems(const eng::DrawList& list, Part which, const eng::PixelRect* only) {
    if (which != Part::Top) DrawSprite(art::BackdropItem(mapping_.canvasHeight()));
    for (size_t i = 0; i < list.items.size(); ++i) {
        const eng::DrawItem& item = list.items[i];
        if (item.color.a <= 0.002f) continue;
        if (which != Part::All && plan_.onTop(i) != (which == Part::Top)) continue;
        if (only && !(i < areas_.size() && areas_[i].Overlaps(*only))) continue;
        if (item.kind == eng::DrawItem::Kind::Text) {
            DrawText(item);
        } else if (DrawSprite(item) && i < areas_.size()) {
            standIns_.push_back(areas_[i]);
        }
    }
}

void WebRenderer::MeasureAll(const eng::DrawList& list) {
    const std::vector<int>& was = plan_.was();
    areas_.resize(list.items.size());
    for (size_t i = 0; i < list.items.size(); ++i) {
        const int before = i < was.size() ? was[i] : -1;
        areas_[i] = before >= 0 && static_cast<size_t>(before) < lastAreas_.size()
                        ? lastAreas_[static_cast<size_t>(before)]
                        : Measure(list.items[i]);
    }
}

// The output pixels an item's drawing can touch (empty: none).
eng::PixelRect WebRenderer::Measure(const eng::DrawItem& item) {
    if (item.color.a <= 0.002f) return {};
    const float scale = mapping_.pixelsPerUnit();
    const eng::Vec2 center = mapping_.CanvasToPixel(item.center);
    const float degrees = -item.rotation;
    if (item.kind == eng::DrawItem::Kind::Text) {
        const int px =
            std::min(static_cast<int>(std::lround(item.fontSize * scale)), kLargestTextSize);
        if (item.text.empty() || px < 1) return {};
        const float boxW = std::fabs(item.size.x) * scale;
        const float w = TextWidth(item.text, px, item.bold);
        const int lines =
            1 + static_cast<int>(std::count(item.text.begin(), item.text.end(), '\n'));
        const float x = item.align == eng::TextAlign::Left    ? -boxW / 2 + w / 2
                        : item.align == eng::TextAlign::Right ? boxW / 2 - w / 2
                                                              : 0;
        // Glyphs reach a little past their advance (italic-like overhangs, bold).
        const float overhang = px * 0.2f;
        return eng::CoveredPixels(center + Turn({x, 0}, degrees), w + 2 * overhang,
                                  px * kLineSkip * lines + 2 * overhang, degrees);
    }
    const float width = std::fabs(item.size.x) * scale, height = std::fabs(item.size.y) * scale;
    if (width < 0.25f || height < 0.25f) return {};
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount <= 0) return {};
    bool standIn = false;
    const Sprite& sprite = SpriteFor(item.sprite, width, height, &standIn);
    if (sprite.width <= 0 || sprite.height <= 0) return {};
    const float pad = standIn ? 1 + kStandInPad : 1;
    const float fullW = (sprite.width + 2 * sprite.margin) * (width / sprite.width) * pad;
    const float fullH = (sprite.height + 2 * sprite.margin) * (height / sprite.height) * pad;
    return eng::CoveredPixels(center, fullW, fullH, degrees);
}

float WebRenderer::TextWidth(const std::string& text, int pixelSize, bool bold) {
    const std::string key = std::to_string(pixelSize) + (bold ? "b|" : "|") + text;
    auto it = textWidths_.find(key);
    if (it != textWidths_.end()) return it->second;
    if (textWidths_.size() >= kMostTextWidths) textWidths_.clear();
    const float w = bp_canvas_measure(text.c_str(), pixelSize, bold ? 1 : 0);
    textWidths_.emplace(key, w);
    return w;
}

std::string WebRenderer::KeyOf(const std::string& name, int w, int h) {
    return name + '|' + std::to_string(w) + 'x' + std::to_string(h);
}

const WebRenderer::Sprite& WebRenderer::SpriteFor(const std::string& name, float width,
                                                  float height, bool* standIn) {
    auto [w, h] = art::PaintedSize(name, width, height);
    std::string key = KeyOf(name, w, h);
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        if (Sprite* near = paintsLeft_ <= 0 ? Nearest(name, w, h) : nullptr) {
            near->lastUsed = frame_;
            if (standIn) *standIn = true;
            return *near;
        }
        --paintsLeft_;
        Sprite sprite;
        sprite.paintW = w;
        sprite.paintH = h;
        MakeSprite(key, name, w, h, sprite);
        it = sprites_.emplace(key, std::move(sprite)).first;
    }
    it->second.lastUsed = frame_;
    return it->second;
}

// The painted size of the same sprite nearest (w, h) in scale, of the same shape, if any is
// near enough to stand in for it.
WebRenderer::Sprite* WebRenderer::Nearest(const std::string& name, int w, int h) {
    const std::string prefix = name + '|';
    Sprite* best = nullptr;
    float bestFar = kNearestScale;
    for (auto it = sprites_.lower_bound(prefix);
         it != sprites_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const Sprite& s = it->second;
        if (s.paintW <= 0 || s.paintH <= 0) continue;
        const float sx = static_cast<float>(std::max(w, s.paintW)) / std::min(w, s.paintW);
        const float sy = static_cast<float>(std::max(h, s.paintH)) / std::min(h, s.paintH);
        if (std::fabs(sx - sy) > 0.1f * sx) continue;  // another shape
        if (std::max(sx, sy) < bestFar) {
            bestFar = std::max(sx, sy);
            best = &it->second;
        }
    }
    return best;
}

// From what the page kept of an earlier visit, or painted (and offered to the page to keep).
bool WebRenderer::MakeSprite(const std::string& key, const std::string& name, int w, int h,
                             Sprite& out) {
    int metrics[3 + kMostLayers] = {};
    if (int layers = bp_canvas_kept(key.c_str(), nextImage_, metrics); layers > 0) {
        out.width = metrics[0];
        out.height = metrics[1];
        out.margin = metrics[2];
        for (int i = 0; i < layers; ++i) out.layers.push_back({nextImage_++, metrics[3 + i] != 0});
        out.bytes = ImageBytes(out.width, out.height, out.margin) * out.layers.size();
        return true;
    }
    art::SpriteImage image = art::PaintSprite(name, w, h);
    out.width = image.width;
    out.height = image.height;
    out.margin = image.margin;
    std::vector<int> ids, tinted;
    for (const art::SpriteLayer& layer : image.layers) {
        std::vector<std::uint8_t> bytes = layer.pixels.ToBytes();
        int id = nextImage_++;
        bp_canvas_upload(id, bytes.data(), layer.pixels.width(), layer.pixels.height());
        out.layers.push_back({id, layer.tinted});
        ids.push_back(id);
        tinted.push_back(layer.tinted ? 1 : 0);
    }
    out.bytes = ImageBytes(out.width, out.height, out.margin) * out.layers.size();
    if (!ids.empty() && ids.size() <= static_cast<size_t>(kMostLayers)) {
        bp_canvas_keep(key.c_str(), out.width, out.height, out.margin, ids.data(), tinted.data(),
                       static_cast<int>(ids.size()));
    }
    return false;
}

// Answers whether another size of the sprite stood in for its own.
bool WebRenderer::DrawSprite(const eng::DrawItem& item) {
    float scale = mapping_.pixelsPerUnit();
    float width = std::fabs(item.size.x) * scale, height = std::fabs(item.size.y) * scale;
    if (width < 0.25f || height < 0.25f) return false;
    bool filled = item.fillMethod != eng::FillMethod::None && item.fillAmount < 1;
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount <= 0) return false;
    bool standIn = false;
    const Sprite& sprite = SpriteFor(item.sprite, width, height, &standIn);
    float fullW = (sprite.width + 2 * sprite.margin) * (width / sprite.width);
    float fullH = (sprite.height + 2 * sprite.margin) * (height / sprite.height);
    std::vector<float> outline;
    if (filled) {
        for (eng::Vec2 p : art::FilledOutline(item, width, height, fullW / 2, fullH / 2)) {
            outline.insert(outline.end(), {p.x, p.y});
        }
    }
    eng::Vec2 center = mapping_.CanvasToPixel(item.center);
    float dim = item.dimmed ? kDimmed : 1.0f;
    for (const Layer& layer : sprite.layers) {
        eng::Color c = layer.tinted ? item.color : eng::Color{1, 1, 1, item.color.a};
        bp_canvas_sprite(layer.image, center.x, center.y, fullW, fullH, -item.rotation,
                         Byte(c.r * dim), Byte(c.g * dim), Byte(c.b * dim), Byte(c.a),
                         outline.data(), static_cast<int>(outline.size() / 2));
    }
    return standIn;
}

void WebRenderer::DrawText(const eng::DrawItem& item) {
    if (item.text.empty()) return;
    float scale = mapping_.pixelsPerUnit();
    int pixelSize = static_cast<int>(std::lround(item.fontSize * scale));
    if (pixelSize < 1) return;
    pixelSize = std::min(pixelSize, kLargestTextSize);
    int align = item.align == eng::TextAlign::Left    ? -1
                : item.align == eng::TextAlign::Right ? 1
                                                      : 0;
    eng::Vec2 center = mapping_.CanvasToPixel(item.center);
    float dim = item.dimmed ? kDimmed : 1.0f;
    bp_canvas_text(item.text.c_str(), pixelSize, item.bold ? 1 : 0, align, center.x, center.y,
                   std::fabs(item.size.x) * scale, -item.rotation, Byte(item.color.r * dim),
                   Byte(item.color.g * dim), Byte(item.color.b * dim), Byte(item.color.a));
}

// Images not drawn for a few seconds go once they hold more than kIdleSpriteBytes, oldest
// first, so a round of growing and shrinking items does not pile them up in the page. Those
// the kept frame shows stay: the lower canvas may be drawn again from them at any time.
void WebRenderer::DropUnused() {
    if (frame_ % kDropCheckFrames != 0) return;
    std::vector<std::map<std::string, Sprite>::iterator> idle;
    std::size_t idleBytes = 0;
    for (auto it = sprites_.begin(); it != sprites_.end(); ++it) {
        if (it->second.lastUsed + kKeepFrames >= frame_) continue;
        idle.push_back(it);
        idleBytes += it->second.bytes;
    }
    if (idleBytes <= kIdleSpriteBytes) return;
    std::sort(idle.begin(), idle.end(),
              [](auto a, auto b) { return a->second.lastUsed < b->second.lastUsed; });
    for (auto it : idle) {
        if (idleBytes <= kIdleSpriteBytes) break;
        idleBytes -= it->second.bytes;
        for (const Layer& layer : it->second.layers) bp_canvas_release(layer.image);
        sprites_.erase(it);
    }
}

std::size_t WebRenderer::ImageBytes(int width, int height, int margin) {
    const auto side = [margin](int v) {
        return static_cast<std::size_t>(std::max(0, v + 2 * margin));
    };
    return side(width) * side(height) * 4;
}

}  // namespace web
