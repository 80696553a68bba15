#include "platform/web/WebRenderer.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/art/DrawOrder.h"
#include "platform/art/FillOutline.h"
#include "platform/art/SpriteArt.h"

// clang-format off
EM_JS(void, bp_canvas_begin, (int r, int g, int b, float x, float y, float w, float h), {
    bpCanvas.begin(r, g, b, x, y, w, h);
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
// clang-format on

namespace web {

namespace {

constexpr float kDimmed = 0.6f;  // how much a dimmed item keeps of its brightness
constexpr std::uint64_t kKeepFrames = 240;
constexpr int kLargestTextSize = 600;  // pixels, as the desktop caps it

int Byte(float v) {
    return static_cast<int>(std::lround(eng::Clamp01(v) * 255));
}

}  // namespace

WebRenderer::~WebRenderer() {
    for (const auto& [key, sprite] : sprites_) {
        for (const Layer& layer : sprite.layers) bp_canvas_release(layer.image);
    }
}

void WebRenderer::SetOutputSize(int width, int height) {
    mapping_ = art::CanvasMapping(width, height);
}

void WebRenderer::Present(const eng::DrawList& list) {
    const eng::Color& clear = list.clearColor;
    eng::Vec2 origin = mapping_.areaOrigin(), size = mapping_.areaSize();
    bp_canvas_begin(Byte(clear.r), Byte(clear.g), Byte(clear.b), origin.x, origin.y, size.x,
                    size.y);
    DrawSprite(art::BackdropItem());
    art::ForEachShown(
        list, [this](const eng::DrawItem& item) { DrawSprite(item); },
        [this](const eng::DrawItem& item) { DrawText(item); });
    bp_canvas_end();
    DropUnused();
    ++frame_;
}

const WebRenderer::Sprite& WebRenderer::SpriteFor(const std::string& name, float width,
                                                  float height) {
    auto [w, h] = art::PaintedSize(name, width, height);
    std::string key = name + '|' + std::to_string(w) + 'x' + std::to_string(h);
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        art::SpriteImage image = art::PaintSprite(name, w, h);
        Sprite sprite{image.width, image.height, image.margin, {}, 0};
        for (const art::SpriteLayer& layer : image.layers) {
            std::vector<std::uint8_t> bytes = layer.pixels.ToBytes();
            int id = nextImage_++;
            bp_canvas_upload(id, bytes.data(), layer.pixels.width(), layer.pixels.height());
            sprite.layers.push_back({id, layer.tinted});
        }
        it = sprites_.emplace(key, std::move(sprite)).first;
    }
    it->second.lastUsed = frame_;
    return it->second;
}

void WebRenderer::DrawSprite(const eng::DrawItem& item) {
    float scale = mapping_.pixelsPerUnit();
    float width = std::fabs(item.size.x) * scale, height = std::fabs(item.size.y) * scale;
    if (width < 0.25f || height < 0.25f) return;
    bool filled = item.fillMethod != eng::FillMethod::None && item.fillAmount < 1;
    if (item.fillMethod != eng::FillMethod::None && item.fillAmount <= 0) return;
    const Sprite& sprite = SpriteFor(item.sprite, width, height);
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

// Images not drawn for a few seconds go, so a round of growing and shrinking items does not
// pile them up in the page.
void WebRenderer::DropUnused() {
    std::erase_if(sprites_, [&](const auto& entry) {
        if (entry.second.lastUsed + kKeepFrames >= frame_) return false;
        for (const Layer& layer : entry.second.layers) bp_canvas_release(layer.image);
        return true;
    });
}

}  // namespace web
