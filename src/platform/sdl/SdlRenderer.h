#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/FramePlan.h"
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
//
// Cheap frames: a list that shows what was last drawn is not drawn again (until the output
// needs it: a resize, an exposed window, a screenshot). The items that rarely change are kept
// in a texture (the underlay) drawn again only where they changed; a frame is a copy of it
// with the restless items over it (see eng::FramePlan). In software, sprites are copied from
// textures of the exact size they are drawn at, an opaque one's tinted already; nothing of the
// underlay is drawn where an opaque item over it (the full-canvas background) overwrites it.
// With caching off, every frame is drawn whole, the way the cached frames must look to the
// pixel.
class SdlRenderer : public eng::Renderer {
  public:
    SdlRenderer(SDL_Renderer* renderer, const FontFiles& fonts);

    // The output's size in pixels (a window's drawable size may exceed its size in points).
    void SetOutputSize(int width, int height);
    const art::CanvasMapping& mapping() const { return mapping_; }

    // Draws, writes a requested screenshot, then shows the frame, unless nothing changed.
    void Present(const eng::DrawList& list) override;
    // Draws without showing, for reading the pixels back.
    void Draw(const eng::DrawList& list);
    // Shows the canvas colour alone, letterboxed, on any renderer (a window's first frame,
    // before there is a scene or fonts).
    static void PresentClear(SDL_Renderer* renderer, const eng::Color& clear);
    // The output lost what it showed (a window exposed or restored): the next Present draws.
    void RequestRedraw() { redrawNeeded_ = true; }
    void SetCaching(bool on);
    bool caching() const { return caching_; }
    std::uint64_t framesPresented() const { return framesPresented_; }
    // Of the underlay (the frame's quiet part, kept), the share the last frame drew again
    // (1: all of it), and how many items that frame drew over it.
    double lastRepaintedShare() const;
    size_t lastOnTop() const { return onTop_; }

    // The next Present writes what it drew to a PNG file.
    void RequestScreenshot(std::string path);
    bool screenshotPending() const { return !screenshotPath_.empty(); }
    bool screenshotWritten() const { return screenshotWritten_; }
    // What the output shows now, as an ARGB8888 surface.
    SurfacePtr ReadPixels() const;

    bool hasFont() const { return text_.hasFont(); }
    size_t cachedSprites() const { return sprites_.size(); }
    bool holdsSprite(const std::string& name) const { return sprites_.Holds(name); }
    size_t cachedTexts() const { return text_.size(); }

  private:
    struct Placement;  // an item's centre, size and turn in output pixels

    Placement Place(const eng::DrawItem& item) const;
    enum class Part { All, Under, Top };  // of the items: all, those in the underlay, the rest
    void DrawItems(const eng::DrawList& list, const SDL_Rect& area, Part which, bool onlyTouching,
                   size_t first = 0);
    bool DrawOverUnderlay(const eng::DrawList& list);
    void Measure(const eng::DrawList& list);
    void FindRepaints(const eng::DrawList& list);
    struct Area {
        eng::PixelRect bounds;    // the output pixels its drawing can touch
        bool uncuttable = false;  // a clip cutting into it would change it
        eng::PixelRect opaque;    // where it overwrites every pixel under it (software)
    };
    Area Measure(const eng::DrawItem& item);
    bool Uncuttable(const eng::DrawItem& item, const Placement& at, const SDL_FRect& dst) const;
    bool StretchedOnTheFly(const SDL_FRect& dst) const;
    eng::PixelRect OpaqueRect(const eng::DrawItem& item, const Placement& at,
                              const SpriteCache::Entry& entry, const SDL_FRect& dst) const;
    std::optional<size_t> LastCover(const SDL_Rect& area) const;
    bool BackdropHidden(const SDL_Rect& clip, const SDL_Rect& itemsClip, size_t first) const;
    void DrawUnder(const eng::DrawList& list, const SDL_Rect& area, bool whole);
    static SDL_FRect LayerRect(const SpriteCache::Entry& entry, const Placement& at);
    void KeepCached(const eng::DrawList& list);
    void DrawBackgroundIn(const eng::Color& clear, const SDL_Rect& area, bool backdrop);
    bool DrawStretched(const SpriteCache::Entry& entry, size_t layer, const SDL_FRect& dst,
                       SDL_Color colour);
    static eng::Vec2 TextMiddle(const eng::DrawItem& item, const Placement& at, float w);
    void DrawBackground(const eng::Color& clear, bool whole = true, bool backdrop = true);
    static void FillLetterboxed(SDL_Renderer* renderer, const art::CanvasMapping& mapping,
                                const eng::Color& clear, bool whole = true);
    void DrawSprite(const eng::DrawItem& item);
    void DrawText(const eng::DrawItem& item);
    void DrawLayer(const SpriteCache::Entry& entry, size_t layer, const Placement& at,
                   SDL_Color colour, const eng::DrawItem& item);
    void DrawFilled(SDL_Texture* texture, const Placement& at, float fullW, float fullH,
                    SDL_Color colour, const eng::DrawItem& item);
    void WriteScreenshot();

    SDL_Renderer* renderer_;  // not owned
    art::CanvasMapping mapping_;
    bool software_;  // SDL's own software renderer
    Uint32 outputFormat_;
    SpriteCache sprites_;
    TextCache text_;
    std::string screenshotPath_;
    bool screenshotWritten_ = false;

    bool caching_ = true;
    bool redrawNeeded_ = true;
    const eng::DrawList* drawnList_ = nullptr;
    std::uint64_t drawnRevision_ = 0;
    std::uint64_t framesPresented_ = 0;
    SDL_Rect canvasClip_{};
    SDL_Rect clip_{};  // while drawing: the clip in force (empty: none)

    // The kept bottom of the frame, and what it shows.
    TexturePtr underlay_;
    bool underlayFailed_ = false;  // render targets refused: drawn whole from then on
    eng::FramePlan plan_;
    std::vector<Area> lastAreas_;
    std::vector<Area> areas_;  // of this frame's items
    eng::DirtyRegion dirty_;
    std::vector<eng::PixelRect> bounds_;
    double repaintedShare_ = 1;
    size_t onTop_ = 0;
    std::uint64_t framesKept_ = 0;
};

}  // namespace sdl
