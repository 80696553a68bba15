#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/FramePlan.h"
#include "platform/art/CanvasMapping.h"

namespace web {

// Draws the engine's draw list on the page (Canvas 2D): the canvas fitted into the window's
// device pixels and letterboxed, sprites painted by the shared art code and uploaded once per
// name and size, text in the game's font. Tints and fills act as on the desktop.
//
// Cheap frames, as on the desktop (see eng::FramePlan): the page holds two canvases, one over
// the other. The lower one keeps the quiet part of the frame and is drawn again only where it
// changed; the upper one, clear elsewhere, holds the restless items, and each frame it is
// cleared and drawn again only where they were and are. The browser lays the two together.
// A list that shows what was last drawn costs no drawing at all.
class WebRenderer : public eng::Renderer {
  public:
    WebRenderer() = default;
    ~WebRenderer() override;
    WebRenderer(const WebRenderer&) = delete;
    WebRenderer& operator=(const WebRenderer&) = delete;

    void SetOutputSize(int width, int height);
    const art::CanvasMapping& mapping() const { return mapping_; }
    void Present(const eng::DrawList& list) override;
    // Draws every frame whole (on the lower canvas) while off: what the kept frames must look like.
    void SetCaching(bool on);
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Whether the last Present drew anything (a frame that showed what was drawn does not).
    bool drewLast() const { return drewLast_; }
    // For tests: draws the list as last drawn again whole, and answers how many pixels of
    // the kept frame differed from it by more than `tolerance` in a channel; the next
    // Present draws the kept frame afresh.
    int DifferenceFromWhole(int tolerance);

  private:
    struct Layer {
        int image;  // the page's image id
        bool tinted;
    };
    struct Sprite {
        int width = 0;  // the item's rectangle inside the images, in image pixels
        int height = 0;
        int margin = 0;
        std::vector<Layer> layers;
        std::uint64_t lastUsed = 0;
        std::size_t bytes = 0;  // of its images in the page
        int paintW = 0;         // the size it was painted at
        int paintH = 0;
    };
    enum class Part { All, Under, Top };

    // The sprite painted for drawing at (width, height) output pixels; `standIn` is set when
    // another size of it is given, this frame's painting being spent.
    const Sprite& SpriteFor(const std::string& name, float width, float height,
                            bool* standIn = nullptr);
    Sprite* Nearest(const std::string& name, int w, int h);
    static std::string KeyOf(const std::string& name, int w, int h);
    bool MakeSprite(const std::string& key, const std::string& name, int w, int h, Sprite& out);
    void DrawItems(const eng::DrawList& list, Part which, const eng::PixelRect* only);
    void DrawWhole(const eng::DrawList& list);
    void DrawKept(const eng::DrawList& list);
    void KeepCached(const eng::DrawList& list);
    bool DrawSprite(const eng::DrawItem& item);
    void DrawText(const eng::DrawItem& item);
    eng::PixelRect Measure(const eng::DrawItem& item);
    void MeasureAll(const eng::DrawList& list);
    float TextWidth(const std::string& text, int pixelSize, bool bold);
    void DropUnused();
    static std::size_t ImageBytes(int width, int height, int margin);

    art::CanvasMapping mapping_;
    std::map<std::string, Sprite> sprites_;
    std::map<std::string, float> textWidths_;
    int nextImage_ = 1;
    std::uint64_t frame_ = 1;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t framesKept_ = 0;
    bool drewLast_ = false;

    bool caching_ = true;
    bool redrawNeeded_ = true;
    const eng::DrawList* drawnList_ = nullptr;
    std::uint64_t drawnRevision_ = 0;
    eng::FramePlan plan_;
    std::vector<eng::PixelRect> lastAreas_, areas_;
    std::vector<eng::PixelRect> lastTop_;  // where the upper canvas holds something
    eng::DirtyRegion dirty_;
    int paintsLeft_ = 0;                        // sprites this frame may still paint
    std::vector<eng::PixelRect> standIns_;      // areas drawn with a stand-in this frame
    std::vector<eng::PixelRect> lastStandIns_;  // and the last frame, drawn again in this one
};

}  // namespace web
