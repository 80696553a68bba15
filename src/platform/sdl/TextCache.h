#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/Widgets.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlHandles.h"

namespace sdl {

// Text as textures: rendered in white (the item colour tints it when drawn), per string,
// pixel size, weight and alignment; textures not drawn for a while are dropped.
class TextCache {
  public:
    struct Entry {
        TexturePtr texture;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };

    static constexpr std::uint64_t kKeepFrames = 120;
    static constexpr int kLargestSize = 600;

    TextCache(SDL_Renderer* renderer, const FontFiles& fonts);
    bool hasFont() const { return regular_ != nullptr; }

    // Null for empty text, or when no font could be opened.
    const Entry* Get(const std::string& text, int pixelSize, bool bold, eng::TextAlign align);
    void EndFrame();
    size_t size() const { return entries_.size(); }

  private:
    TTF_Font* Font(bool bold, int pixelSize, eng::TextAlign align);

    SDL_Renderer* renderer_;  // not owned
    FontPtr regular_;
    FontPtr bold_;
    std::map<std::string, Entry> entries_;
    std::uint64_t frame_ = 1;
};

}  // namespace sdl
