// The desktop renderer: a unit in each of its looks, from the draw list to the pixels.
#include <gtest/gtest.h>

#include <set>

#include "app/Scene.h"
#include "board/SpritInable.h"
#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "platform/art/SpriteArt.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "sdl_test_util.h"

namespace {

struct Look {
    const char* name;
    bool inable;
    bool high;
    const char* sprite;
};

class SdlUnitLooks : public ::testing::Test {
  protected:
    static constexpr int kWidth = 540, kHeight = 960;  // half the canvas
    sdl::SdlSystem system{0};
    eng::Engine engine;
    sdl::SurfacePtr surface{
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888)};
    sdl::RendererPtr renderer{SDL_CreateSoftwareRenderer(surface.get())};

    void SetUp() override {
        engine.log().SetEcho(false);
        ASSERT_TRUE(system.ok()) << system.error();
        ASSERT_TRUE(renderer) << SDL_GetError();
    }

    // A unit as the board makes them: an image switched by SpritInable, in an orange tint.
    SpritInable& MakeUnit(eng::Vec3 at) {
        eng::Object& o = engine.CreateObject("Unit");
        o.SetSize({200, 200});
        o.set_position(at);
        auto& image = o.AddBehaviour<eng::Image>("unit", eng::Color::Rgb(240, 140, 40));
        auto& looks = o.AddBehaviour<SpritInable>();
        looks.image = eng::Ref<eng::Image>(image);
        return looks;
    }
};

TEST_F(SdlUnitLooks, EachLookIsItsOwnSpriteAndItsOwnColours) {
    const Look looks[] = {{"normal", true, false, "unit"},
                          {"grey", false, false, "unit_grey"},
                          {"high", true, true, "unit_high"}};
    const float xs[] = {200, 540, 880};
    for (int k = 0; k < 3; ++k) {
        SpritInable& unit = MakeUnit({xs[k], 960, 0});
        unit.set_IsInable(looks[k].inable);
        if (looks[k].high) unit.set_IsHigh(true);
    }
    const eng::DrawList& list = engine.BuildDrawList();
    ASSERT_EQ(list.items.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(looks[k].name);
        const eng::DrawItem& item = list.items[static_cast<size_t>(k)];
        EXPECT_EQ(item.sprite, looks[k].sprite);
        EXPECT_NEAR(item.center.x, xs[k], 1e-3);
        EXPECT_NEAR(item.center.y, 960, 1e-3);
        EXPECT_NEAR(item.size.x, 200, 1e-3);
    }

    sdl::SdlRenderer drawing(renderer.get(), sdl::FontFinder().Find());
    drawing.SetOutputSize(kWidth, kHeight);
    drawing.Draw(list);
    sdl::SurfacePtr pixels = drawing.ReadPixels();
    ASSERT_TRUE(pixels);
    // The middle of each unit's face, in output pixels (half scale, y down).
    sdltest::Pixel face[3];
    for (int k = 0; k < 3; ++k) {
        face[k] = sdltest::At(pixels.get(), static_cast<int>(xs[k] / 2), kHeight / 2);
    }
    const sdltest::Pixel background = sdltest::At(pixels.get(), 5, 5);
    for (int k = 0; k < 3; ++k) EXPECT_GT(face[k].DistanceTo(background), 60) << looks[k].name;
    // Normal keeps the piece's colour; grey loses it; the highlight is lighter than normal.
    EXPECT_GT(face[0].r - face[0].b, 100);
    EXPECT_LT(std::abs(face[1].r - face[1].b), 50);
    EXPECT_GT(face[2].Brightness(), face[0].Brightness());
    EXPECT_GT(face[2].r - face[2].b, 20) << "the highlight is still the piece's colour";
}

// Every sprite the scene and its templates name has art, so nothing shows as a bare box.
TEST(SdlSpriteArt, EverySpriteTheGameNamesIsPainted) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    app::BuildScene(engine);
    eng::Object& spare = engine.CreateObject("Spare");
    spare.SetActive(false);
    for (const auto& name : {"Shaps", ""}) {
        for (const eng::Template* t : engine.templates().LoadAll(name)) {
            engine.templates().Instantiate(*t, &spare);
        }
    }
    const auto& painted = art::SpriteNames();
    const std::set<std::string> known(painted.begin(), painted.end());
    std::set<std::string> missing;
    for (eng::Object* root : engine.roots()) {
        for (eng::Image* image : root->GetBehavioursInChildren<eng::Image>(true)) {
            if (!known.count(image->sprite))
                missing.insert(image->gameObject().name() + ": " + image->sprite);
        }
    }
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const auto& m : missing) all += m + "\n";
        return all;
    }();
}

}  // namespace
