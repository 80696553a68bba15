/*
 * Paints sprites on demand and keeps them as textures in two maps: entries_ holds the painted
 * layers by name and rounded size, stretched_ holds copies of single layers at exact sizes. Get
 * finds or paints an entry, and Stretched derives a copy from that entry's layer texture, so it
 * needs an entry from Get. Both stamp what they touch with frame_, and EndFrame, called once per
 * frame, drops what has gone unused and advances the counter. Stretched copies are also held to a
 * byte budget.
 */
#include "platform/sdl/SpriteCache.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/art/FillOutline.h"
#include "platform/art/SpriteArt.h"

namespace sdl {

int SpriteCache::Bucket(float pixels) {
    return art::SizeBucket(pixels);
}

// The key is built from the rounded size, such as "name|64x48", so nearby sizes share one entry.
// The reference stays valid until EndFrame drops the entry, since map nodes do not move on
// insertion.
const SpriteCache::Entry& SpriteCache::Get(const std::string& name, float width, float height) {
    auto [w, h] = art::PaintedSize(name, width, height);
    std::string key = name + '|' + std::to_string(w) + 'x' + std::to_string(h);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.emplace(key, Make(name, w, h)).first;
        it->second.key = key;
        it->second.made = frame_;
    }
    it->second.lastUsed = frame_;
    return it->second;
}

// Keys are sorted, so the first one not below "coin|" tells whether any size is held; the bar
// keeps "coins|32x32" from matching.
bool SpriteCache::Holds(const std::string& name) const {
    const std::string prefix = name + '|';
    auto it = entries_.lower_bound(prefix);
    return it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// The returned texture belongs to the cache and lasts until a later Stretched or EndFrame call
// drops it, so draw with it straight away.
SDL_Texture* SpriteCache::Stretched(const Entry& entry, size_t layer, int width, int height,
                                    bool now, const Tint* tint) {
    if (!keepsPixels_ || layer >= entry.layers.size() || width <= 0 || height <= 0) return nullptr;
    if (tint && !entry.layers[layer].opaque) return nullptr;
    std::string key = entry.key + '#' + std::to_string(layer) + '@' + std::to_string(width) + 'x' +
                      std::to_string(height);
    if (tint) {
        const SDL_Color c = tint->colour;
        // Red, green and blue are packed into one number: 255,128,0 gives 16744448. Alpha is left
        // out because tinting does not use it.
        key += '*' + std::to_string((c.r << 16) | (c.g << 8) | c.b) + '/' +
               std::to_string(tint->format);
    }
    // Looking the key up creates an empty record, which is how a first request is remembered. As
    // frame_ starts at 1, a lastUsed of 0 can only mean a new record.
    StretchedCopy& copy = stretched_[key];
    const bool askedBefore = copy.lastUsed != 0;
    copy.lastUsed = frame_;
    if (copy.texture || (!askedBefore && !now && entry.made != frame_)) return copy.texture.get();
    copy.texture = Stretch(entry.layers[layer], width, height, tint);
    if (!copy.texture) return nullptr;
    copy.bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    stretchedBytes_ += copy.bytes;
    KeepWithinBudget();
    // The trim may have erased this very copy, for instance when it alone exceeds the budget, so
    // `copy` must not be used any more; the fresh lookup then gives null.
    return stretched_[key].texture.get();
}

namespace {

// What SDL's copy with a colour modulation makes of each pixel (c * m / 255, alpha kept).
void TintPixels(SDL_Surface& rgba, SDL_Color tint) {
    for (int y = 0; y < rgba.h; ++y) {
        auto* p = static_cast<Uint8*>(rgba.pixels) + static_cast<ptrdiff_t>(y) * rgba.pitch;
        for (int x = 0; x < rgba.w; ++x, p += 4) {
            // The division rounds down: 200 tinted by 128 gives 25600 / 255 = 100.
            p[0] = static_cast<Uint8>(p[0] * tint.r / 255);
            p[1] = static_cast<Uint8>(p[1] * tint.g / 255);
            p[2] = static_cast<Uint8>(p[2] * tint.b / 255);
        }
    }
}

}  // namespace

TexturePtr SpriteCache::Stretch(const Layer& layer, int width, int height, const Tint* tint) const {
    if (!layer.texture) return nullptr;
    // The layer's own pixels, borrowed from its (streaming) texture: no copy of them is kept.
    SDL_Surface* source = nullptr;
    // The surface belongs to the texture and is gone after the unlock, so the stretch has to
    // happen in between and the surface is not freed here.
    if (SDL_LockTextureToSurface(layer.texture.get(), nullptr, &source) != 0) return nullptr;
    SurfacePtr sized(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    const bool stretched =
        sized && SDL_SoftStretchLinear(source, nullptr, sized.get(), nullptr) == 0;
    SDL_UnlockTexture(layer.texture.get());
    if (!stretched) return nullptr;
    if (tint) {
        // Tinting comes before the conversion because TintPixels expects four bytes per pixel in
        // red, green, blue, alpha order.
        TintPixels(*sized, tint->colour);
        sized.reset(SDL_ConvertSurfaceFormat(sized.get(), tint->format, 0));
        if (!sized) return nullptr;
    }
    const Uint32 format = tint ? tint->format : static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32);
    TexturePtr texture(
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, width, height));
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture.get(), nullptr, sized->pixels, sized->pitch);
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return texture;
}

// The least recently drawn stretched copies go first.
void SpriteCache::KeepWithinBudget() {
    // The budget is 12582912 bytes: four copies of 1024x768 at 3145728 bytes each just fit, and a
    // fifth pushes out the oldest. Records without a texture hold no bytes and are passed over.
    while (stretchedBytes_ > kStretchedBudget) {
        auto oldest = stretched_.end();
        for (auto it = stretched_.begin(); it != stretched_.end(); ++it) {
            if (!it->second.texture) continue;
            if (oldest == stretched_.end() || it->second.lastUsed < oldest->second.lastUsed) {
                oldest = it;
            }
        }
        if (oldest == stretched_.end()) return;
        stretchedBytes_ -= oldest->second.bytes;
        stretched_.erase(oldest);
    }
}

SpriteCache::Entry SpriteCache::Make(const std::string& name, int width, int height) const {
    art::SpriteImage image = art::PaintSprite(name, width, height);
    Entry entry;
    entry.width = image.width;
    entry.height = image.height;
    entry.margin = image.margin;
    for (const art::SpriteLayer& painted : image.layers) {
        Layer layer;
        layer.tinted = painted.tinted;
        layer.pixelWidth = painted.pixels.width();
        layer.pixelHeight = painted.pixels.height();
        const std::vector<std::uint8_t> bytes = painted.pixels.ToBytes();
        layer.opaque = true;
        // Every fourth byte from index 3 is an alpha value; the scan ends at the first one that is
        // not 255.
        for (size_t i = 3; i < bytes.size() && layer.opaque; i += 4) layer.opaque = bytes[i] == 255;
        // A layer without a texture is left out, so layer indices count only those that were made.
        // The entry is cached even so, and the failure is not logged again each frame.
        if (!MakeTexture(layer, bytes, name)) continue;
        entry.layers.push_back(std::move(layer));
    }
    return entry;
}

// In software the texture is a streaming one, so that its pixels can be read back for the
// stretched copies (SDL's software textures are plain surfaces: reading costs no copy).
bool SpriteCache::MakeTexture(Layer& layer, const std::vector<std::uint8_t>& pixels,
                              const std::string& name) const {
    const int tw = layer.pixelWidth, th = layer.pixelHeight;
    layer.texture.reset(SDL_CreateTexture(
        renderer_, SDL_PIXELFORMAT_RGBA32,
        keepsPixels_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, tw, th));
    if (!layer.texture) {
        eng::Log::Error("Sprite texture " + name + ": " + SDL_GetError());
        return false;
    }
    SDL_UpdateTexture(layer.texture.get(), nullptr, pixels.data(), tw * 4);
    SDL_SetTextureBlendMode(layer.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(layer.texture.get(), SDL_ScaleModeLinear);
    return true;
}

SDL_Texture* SpriteCache::Texture(const Entry& entry, size_t layer) const {
    return layer < entry.layers.size() ? entry.layers[layer].texture.get() : nullptr;
}

void SpriteCache::EndFrame() {
    // An entry last used in frame 10 survives the end of frame 250 and is dropped at the end of
    // frame 251.
    std::erase_if(entries_,
                  [&](const auto& e) { return e.second.lastUsed + kKeepFrames < frame_; });
    std::erase_if(stretched_, [&](const auto& e) {
        if (e.second.lastUsed + kKeepFrames >= frame_) return false;
        stretchedBytes_ -= e.second.bytes;
        return true;
    });
    ++frame_;
}

}  // namespace sdl
