#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sdl/SdlHandles.h"

namespace sdl {

// The painted sprites as textures, per name and pixel size. Sizes are rounded to steps of a
// few percent, so an item that grows or shrinks reuses a handful of textures; textures not
// drawn for a while are dropped.
//
// With `keepsPixels` (software drawing), a layer can also be had stretched to the exact pixel
// size it is drawn at (SDL's own linear stretch, the one its scaled copy makes on the fly in
// software), so drawing it is a plain blended copy; the stretch reads the layer's texture,
// and no other copy of its pixels is kept. A size gets its stretched copy the second time it
// is asked for (a size that changes every frame never does), within a budget of bytes.
class SpriteCache {
  public:
    struct Layer {
        bool tinted = true;
        bool opaque = false;  // every pixel: then drawn at full alpha it needs no blending
        int pixelWidth = 0, pixelHeight = 0;
        TexturePtr texture;
    };
    struct Entry {
        std::string key;
        int width = 0;  // the item's rectangle inside the textures, in texture pixels
        int height = 0;
        int margin = 0;  // texture pixels around it on every side
        std::vector<Layer> layers;
        std::uint64_t lastUsed = 0;
        std::uint64_t made = 0;  // the frame it was painted in
    };

    static constexpr std::uint64_t kKeepFrames = 240;
    static constexpr size_t kStretchedBudget = 12u << 20;  // bytes of stretched copies

    SpriteCache(SDL_Renderer* renderer, bool keepsPixels)
        : renderer_(renderer), keepsPixels_(keepsPixels) {}

    const Entry& Get(const std::string& name, float width, float height);
    SDL_Texture* Texture(const Entry& entry, size_t layer) const;  // null if it cannot be made
    // An opaque layer's copy can come tinted already and in the output's pixel format: drawn
    // at full alpha, it is then a plain copy of rows, with no colour to apply.
    struct Tint {
        SDL_Color colour;
        Uint32 format;
    };

    // Layer `layer` of `entry` at exactly width x height pixels; null until worth making: the
    // second time a size is asked for, or at once when `now` or when the sprite was painted
    // this frame (a sprite's first showing is mostly where it stays).
    SDL_Texture* Stretched(const Entry& entry, size_t layer, int width, int height,
                           bool now = false, const Tint* tint = nullptr);
    void EndFrame();  // drops what was not drawn for kKeepFrames frames
    size_t size() const { return entries_.size(); }
    bool Holds(const std::string& name) const;  // painted at some size, and kept
    size_t stretchedBytes() const { return stretchedBytes_; }

    // The texture size used for an item `pixels` wide (or high).
    static int Bucket(float pixels);

  private:
    struct StretchedCopy {
        TexturePtr texture;  // null: asked for once so far
        size_t bytes = 0;
        std::uint64_t lastUsed = 0;
    };

    Entry Make(const std::string& name, int width, int height) const;
    bool MakeTexture(Layer& layer, const std::vector<std::uint8_t>& pixels,
                     const std::string& name) const;
    TexturePtr Stretch(const Layer& layer, int width, int height, const Tint* tint) const;
    void KeepWithinBudget();

    SDL_Renderer* renderer_;  // not owned
    bool keepsPixels_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, StretchedCopy> stretched_;
    size_t stretchedBytes_ = 0;
    std::uint64_t frame_ = 1;
};

}  // namespace sdl
