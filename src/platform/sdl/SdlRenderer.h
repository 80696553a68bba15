#pragma once
#include <SDL.h>

#include <string>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/art/CanvasMapping.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SpriteCache.h"
#include "platform/sdl/TextCache.h"

namespace sdl {

// Draws the engine's draw list with an SDL renderer: the canvas fitted into the output and
// letterboxed, sprites painted by code, text through SDL_ttf. Works on a window's renderer
// or on a software renderer over a surface (headless screenshots, tests).
//
// Filled sprites: Horizontal fills from the left, Vertical from the bottom, Radial
// clockwise from the top.
class SdlRenderer : public eng::Renderer {
  public:
    SdlRenderer(SDL_Renderer* renderer, const FontFiles& fonts);

    // The output's size in pixels (a window's drawable size may exceed its size in points).
    void SetOutputSize(int width, int height);
    const art::CanvasMapping& mapping() const { return mapping_; }

    // Draws, writes a requested screenshot, then shows the frame.
    void Present(const eng::DrawList& list) override;
    // Draws without showing, for reading the pixels back.
    void Draw(const eng::DrawList& list);

    // The next Present writes what it drew to a PNG file.
    void RequestScreenshot(std::string path);
    bool screenshotPending() const { return !screenshotPath_.empty(); }
    bool screenshotWritten() const { return screenshotWritten_; }
    // What the output shows now, as an ARGB8888 surface.
    SurfacePtr ReadPixels() const;

    bool hasFont() const { return text_.hasFont(); }
    size_t cachedSprites() const { return sprites_.size(); }
    size_t cachedTexts() const { return text_.size(); }

  private:
    struct Placement;  // an item's centre, size and turn in output pixels

    Placement Place(const eng::DrawItem& item) const;
    void DrawBackground(const eng::Color& clear);
    void DrawSprite(const eng::DrawItem& item);
    void DrawText(const eng::DrawItem& item);
    void DrawLayer(SDL_Texture* texture, const SpriteCache::Entry& entry, const Placement& at,
                   SDL_Color colour, const eng::DrawItem& item);
    void DrawFilled(SDL_Texture* texture, const Placement& at, float fullW, float fullH,
                    SDL_Color colour, const eng::DrawItem& item);
    void WriteScreenshot();

    SDL_Renderer* renderer_;  // not owned
    art::CanvasMapping mapping_;
    SpriteCache sprites_;
    TextCache text_;
    std::string screenshotPath_;
    bool screenshotWritten_ = false;
};

}  // namespace sdl
