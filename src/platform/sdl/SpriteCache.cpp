#include "platform/sdl/SpriteCache.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/art/SpriteArt.h"

namespace sdl {

namespace {
constexpr float kStep = 1.03f;  // sizes within 3 % share a texture
constexpr int kLargest = 4096;
}  // namespace

int SpriteCache::Bucket(float pixels) {
    if (pixels <= 24) return std::max(1, static_cast<int>(std::ceil(pixels)));
    float index = std::round(std::log(pixels) / std::log(kStep));
    return std::min(kLargest, static_cast<int>(std::lround(std::pow(kStep, index))));
}

const SpriteCache::Entry& SpriteCache::Get(const std::string& name, float width, float height) {
    int w = Bucket(width), h = Bucket(height);
    if (int largest = art::LargestWorthPainting(name); largest > 0 && std::max(w, h) > largest) {
        float shrink = static_cast<float>(largest) / std::max(w, h);
        w = std::max(1, static_cast<int>(std::lround(w * shrink)));
        h = std::max(1, static_cast<int>(std::lround(h * shrink)));
    }
    std::string key = name + '|' + std::to_string(w) + 'x' + std::to_string(h);
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(key, Make(name, w, h)).first;
    it->second.lastUsed = frame_;
    return it->second;
}

SpriteCache::Entry SpriteCache::Make(const std::string& name, int width, int height) const {
    art::SpriteImage image = art::PaintSprite(name, width, height);
    Entry entry;
    entry.width = image.width;
    entry.height = image.height;
    entry.margin = image.margin;
    for (const art::SpriteLayer& layer : image.layers) {
        int tw = layer.pixels.width(), th = layer.pixels.height();
        std::vector<std::uint8_t> bytes = layer.pixels.ToBytes();
        TexturePtr texture(
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, tw, th));
        if (!texture) {
            eng::Log::Error("Sprite texture " + name + ": " + SDL_GetError());
            continue;
        }
        SDL_UpdateTexture(texture.get(), nullptr, bytes.data(), tw * 4);
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
        entry.layers.push_back({std::move(texture), layer.tinted});
    }
    return entry;
}

void SpriteCache::EndFrame() {
    std::erase_if(entries_,
                  [&](const auto& e) { return e.second.lastUsed + kKeepFrames < frame_; });
    ++frame_;
}

}  // namespace sdl
