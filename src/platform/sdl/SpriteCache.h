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
class SpriteCache {
  public:
    struct Layer {
        TexturePtr texture;
        bool tinted;
    };
    struct Entry {
        int width = 0;  // the item's rectangle inside the textures, in texture pixels
        int height = 0;
        int margin = 0;  // texture pixels around it on every side
        std::vector<Layer> layers;
        std::uint64_t lastUsed = 0;
    };

    static constexpr std::uint64_t kKeepFrames = 240;

    explicit SpriteCache(SDL_Renderer* renderer) : renderer_(renderer) {}

    const Entry& Get(const std::string& name, float width, float height);
    void EndFrame();  // drops what was not drawn for kKeepFrames frames
    size_t size() const { return entries_.size(); }

    // The texture size used for an item `pixels` wide (or high).
    static int Bucket(float pixels);

  private:
    Entry Make(const std::string& name, int width, int height) const;

    SDL_Renderer* renderer_;  // not owned
    std::map<std::string, Entry> entries_;
    std::uint64_t frame_ = 1;
};

}  // namespace sdl
