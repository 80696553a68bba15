#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/art/CanvasMapping.h"

namespace web {

// Draws the engine's draw list on the page's canvas (Canvas 2D): the canvas fitted into the
// window's device pixels and letterboxed, sprites painted by the shared art code and uploaded
// once per name and size, text in the game's font. Tints and fills act as on the desktop.
class WebRenderer : public eng::Renderer {
  public:
    WebRenderer() = default;
    ~WebRenderer() override;
    WebRenderer(const WebRenderer&) = delete;
    WebRenderer& operator=(const WebRenderer&) = delete;

    void SetOutputSize(int width, int height);
    const art::CanvasMapping& mapping() const { return mapping_; }
    void Present(const eng::DrawList& list) override;
    std::uint64_t framesDrawn() const { return frame_ - 1; }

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
    };

    const Sprite& SpriteFor(const std::string& name, float width, float height);
    void DrawSprite(const eng::DrawItem& item);
    void DrawText(const eng::DrawItem& item);
    void DropUnused();

    art::CanvasMapping mapping_;
    std::map<std::string, Sprite> sprites_;
    int nextImage_ = 1;
    std::uint64_t frame_ = 1;
};

}  // namespace web
