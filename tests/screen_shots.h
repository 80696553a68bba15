#pragma once
// Pictures of the screens, drawn by the desktop renderer on an offscreen surface. Each is
// written as a PNG (into $BP_SHOTS_DIR when set, for looking at them), read back and
// checked to be a real picture.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/art/CanvasMapping.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "sdl_test_util.h"

// Adds shooting to a scene fixture.
template <class Fixture>
class ShotsOf : public Fixture {
  protected:
    sdl::SdlSystem system{0};
    sdltest::ScratchDir scratch;

    std::string PathFor(const std::string& name) {
        const char* dir = std::getenv("BP_SHOTS_DIR");
        return dir ? std::string(dir) + "/" + name + ".png" : scratch / (name + ".png");
    }

    // Draws the next frame into a PNG and checks what was drawn; returns the frame's list.
    eng::DrawList Shoot(const std::string& name) {
        eng::Engine& engine = this->engine;
        const int w = static_cast<int>(art::CanvasMapping::kCanvasWidth) / 2;
        const int h = static_cast<int>(art::CanvasMapping::kCanvasHeight) / 2;
        sdl::SurfacePtr surface(
            SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        sdl::RendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
        EXPECT_TRUE(renderer) << SDL_GetError();
        if (!renderer) return {};
        sdl::SdlRenderer drawing(renderer.get(), sdl::FontFinder().Find());
        drawing.SetOutputSize(w, h);
        const std::string path = PathFor(name);
        drawing.RequestScreenshot(path);
        engine.SetRenderer(&drawing);
        engine.Step(Fixture::kStep);
        engine.SetRenderer(nullptr);
        EXPECT_TRUE(drawing.screenshotWritten()) << path;
        ExpectAPicture(path);
        return engine.BuildDrawList();
    }

    void ExpectAPicture(const std::string& path) {
        sdl::SurfacePtr image(IMG_Load(path.c_str()));
        ASSERT_TRUE(image) << path << ": " << IMG_GetError();
        EXPECT_EQ(image->w * 16, image->h * 9);
        EXPECT_GT(sdltest::DistinctColours(image.get(), 5), 20u) << path;
    }

    static bool Shows(const eng::DrawList& list, const std::string& text) {
        for (const auto& item : list.items) {
            if (item.kind == eng::DrawItem::Kind::Text && item.text == text && item.color.a > 0.5f)
                return true;
        }
        return false;
    }
};
