// What a frame of the real game costs, each figure beside its floor measured in the same run:
//   headless   the whole scene under the built-in player, stepped at 1/60 s with no draw
//              list, in CPU time per frame, beside the 60 Hz frame it must fit into many times
//   drawing    the same play drawn by the software renderer into a window-sized surface,
//              every frame (caching off: each frame drawn whole) and as the window draws it
//              (caching on), beside the floor: one cached window-sized texture copied out
//   memory     peak resident size
// Not a test: run it on an optimised build (`make bench`). `frame_bench FRAMES` sets the
// length; `frame_bench --headless-only FRAMES` (or `--empty-only`: the engine alone) runs
// just that loop, for counting its instructions under a profiler; `--drawing-only FRAMES`
// the drawing as the window draws.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Scene.h"
#include "frame_stats.h"
#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/services/DefaultServices.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr double kFrameMicros = 1e6 / 60;
constexpr int kWidth = 540, kHeight = 960;  // the window's default size

using benchstats::CpuMicros;
using benchstats::Stats;
using benchstats::Summarise;

// A fresh game under the built-in player, on its own data directory.
class Game {
  public:
    explicit Game(const std::filesystem::path& dataDir) {
        std::filesystem::remove_all(dataDir);
        engine.log().SetEcho(false);
        engine.SeedRandom(1);
        engine.prefs().Open(dataDir.string());
        engine.SetServices(
            eng::services::OpenDefaultServices(dataDir, std::nullopt, engine.completions()));
        app::SceneOptions scene;
        scene.autoplay = true;
        scene.ads = eng::ads::HouseAdSettings{};
        app::BuildScene(engine, scene);
    }
    ~Game() { engine.Quit(); }
    eng::Engine engine;
};

// Times the renderer's Present, the drawing part of each frame.
class TimedRenderer : public eng::Renderer {
  public:
    explicit TimedRenderer(sdl::SdlRenderer& inner) : inner_(inner) {}
    void Present(const eng::DrawList& list) override {
        double start = CpuMicros();
        inner_.Present(list);
        micros.push_back(CpuMicros() - start);
    }
    std::vector<double> micros;

  private:
    sdl::SdlRenderer& inner_;
};

struct Surface {
    sdl::SurfacePtr surface{
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888)};
    sdl::RendererPtr renderer{SDL_CreateSoftwareRenderer(surface.get())};
};

Stats Headless(int frames, const std::filesystem::path& dir) {
    Game game(dir);
    game.engine.SetBuildDrawList(false);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double start = CpuMicros();
        game.engine.Step(kStep);
        micros.push_back(CpuMicros() - start);
    }
    return Summarise(micros);
}

// The floor of a headless frame: the engine's own frame, with no scene.
Stats EmptyEngine(int frames) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    engine.SetBuildDrawList(false);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double start = CpuMicros();
        engine.Step(kStep);
        micros.push_back(CpuMicros() - start);
    }
    return Summarise(micros);
}

struct DrawRun {
    Stats perFrame;
    double drawnShare = 0;      // of the frames, those that were drawn at all
    double repaintedShare = 0;  // of the kept bottom of the frames drawn, the share drawn again
    double split = 0;           // items drawn over the kept underlay
    double items = 0;
};

DrawRun Drawing(int frames, bool caching, const std::filesystem::path& dir) {
    Game game(dir);
    Surface out;
    sdl::SdlRenderer drawing(out.renderer.get(), sdl::FontFinder().Find());
    drawing.SetOutputSize(kWidth, kHeight);
    drawing.SetCaching(caching);
    TimedRenderer timed(drawing);
    game.engine.SetRenderer(&timed);
    double repainted = 0, split = 0, items = 0;
    for (int i = 0; i < frames; ++i) {
        const std::uint64_t before = drawing.framesPresented();
        game.engine.Step(kStep);
        if (drawing.framesPresented() == before) continue;
        repainted += drawing.lastRepaintedShare();
        split += static_cast<double>(drawing.lastOnTop());
        items += static_cast<double>(game.engine.lastDrawList().items.size());
    }
    game.engine.SetRenderer(nullptr);
    const double drawn = static_cast<double>(drawing.framesPresented());
    return {Summarise(timed.micros), drawn / frames, drawn > 0 ? repainted / drawn : 0,
            drawn > 0 ? split / drawn : 0, drawn > 0 ? items / drawn : 0};
}

// The floor of a drawn frame: one window-sized texture copied out, as the floor program does.
Stats CachedTextureFloor(int frames) {
    Surface out;
    sdl::TexturePtr cached(SDL_CreateTexture(out.renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_TARGET, kWidth, kHeight));
    SDL_SetRenderTarget(out.renderer.get(), cached.get());
    SDL_SetRenderDrawColor(out.renderer.get(), 24, 28, 48, 255);
    SDL_RenderClear(out.renderer.get());
    SDL_SetRenderTarget(out.renderer.get(), nullptr);
    std::vector<double> micros;
    for (int i = 0; i < frames; ++i) {
        double start = CpuMicros();
        SDL_RenderCopy(out.renderer.get(), cached.get(), nullptr, nullptr);
        SDL_RenderPresent(out.renderer.get());
        micros.push_back(CpuMicros() - start);
    }
    return Summarise(micros);
}

void Row(const char* what, const Stats& s, double floor, const char* floorName) {
    std::printf("%-34s mean %8.1f us  p50 %8.1f  p99 %8.1f  max %9.1f   %7.2fx %s\n", what, s.mean,
                s.p50, s.p99, s.max, floor > 0 ? s.mean / floor : 0.0, floorName);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 && argv[1][0] == '-' ? argv[1] : "";
    const char* count = argc > (only.empty() ? 1 : 2) ? argv[only.empty() ? 1 : 2] : nullptr;
    const int frames = count ? std::max(1, std::atoi(count)) : 20000;
    const auto dir = std::filesystem::temp_directory_path() / "blockpuzzle-bench";

    sdl::SdlSystem system(0);
    if (!system.ok()) {
        std::fprintf(stderr, "frame_bench: %s\n", system.error().c_str());
        return 1;
    }
    // Alone, for counting a loop's instructions under a profiler.
    if (only == "--drawing-only") {
        Row("software draw, as the window draws", Drawing(frames, true, dir / "cached").perFrame, 0,
            "");
        std::filesystem::remove_all(dir);
        return 0;
    }
    if (only == "--headless-only" || only == "--empty-only") {
        Stats h = only == "--empty-only" ? EmptyEngine(frames) : Headless(frames, dir / "headless");
        Row(only == "--empty-only" ? "the engine with no scene" : "headless frame (no draw list)",
            h, 0, "");
        std::filesystem::remove_all(dir);
        return 0;
    }
    std::printf("%d frames of autoplay at 1/60 s; CPU time of the main thread\n\n", frames);
    Stats empty = EmptyEngine(frames);
    Row("floor: the engine with no scene", empty, 0, "");
    Stats headless = Headless(frames, dir / "headless");
    Row("headless frame (no draw list)", headless, empty.mean, "the floor");
    std::printf("%-34s %.0fx real time (goal: at least 1000x, 16 us)\n", "",
                kFrameMicros / headless.mean);

    const int drawn = std::max(1, frames / 4);
    Stats floor = CachedTextureFloor(drawn);
    Row("floor: one cached texture copied", floor, 0, "");
    DrawRun whole = Drawing(drawn, false, dir / "whole");
    Row("software draw, every frame whole", whole.perFrame, floor.mean, "the floor");
    DrawRun cached = Drawing(drawn, true, dir / "cached");
    Row("software draw, as the window draws", cached.perFrame, floor.mean, "the floor");
    std::printf(
        "%-34s %.0f%% of the frames drawn; of their items %.0f of %.0f over the kept rest,\n"
        "%-34s and %.1f%% of that picture drawn again (means over the frames drawn)\n",
        "", 100 * cached.drawnShare, cached.split, cached.items, "", 100 * cached.repaintedShare);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak memory %ld KB\n", usage.ru_maxrss);
    std::filesystem::remove_all(dir);
    return 0;
}
