// How long a frame of the real game takes: the whole scene under the built-in player, stepped
// at 1/60 s, then the same frames drawn into an offscreen software surface of the window's
// default size. Prints the frame-time distribution and the peak memory. Not a test: run it on
// an optimised build (`make bench`) and compare the numbers across changes.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Scene.h"
#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/services/DefaultServices.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kStep = 1.0f / 60.0f;

void Report(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
    std::printf("%-22s frames %6zu  mean %8.1f us  p50 %8.1f  p99 %8.1f  max %8.1f\n", what,
                micros.size(), sum / micros.size(), at(0.5), at(0.99), micros.back());
}

template <typename F>
double Micros(F&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const auto dataDir = std::filesystem::temp_directory_path() / "blockpuzzle-bench";
    std::filesystem::remove_all(dataDir);

    sdl::SdlSystem system(0);
    if (!system.ok()) {
        std::fprintf(stderr, "frame_bench: %s\n", system.error().c_str());
        return 1;
    }
    eng::Engine engine;
    engine.random().Seed(1);
    engine.prefs().Open(dataDir.string());
    engine.SetServices(
        eng::services::OpenDefaultServices(dataDir, std::nullopt, engine.completions()));
    app::SceneOptions scene;
    scene.autoplay = true;
    scene.ads = eng::ads::HouseAdSettings{};
    app::BuildScene(engine, scene);

    std::vector<double> update, draw;
    const int w = 540, h = 960;
    sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl::RendererPtr renderer(SDL_CreateSoftwareRenderer(surface.get()));
    sdl::SdlRenderer drawing(renderer.get(), sdl::FontFinder().Find());
    drawing.SetOutputSize(w, h);
    for (int i = 0; i < frames; ++i) {
        update.push_back(Micros([&] { engine.Step(kStep); }));
        // Drawing every frame would dominate the run; a sample of them is enough.
        if (i % 10 == 0) {
            eng::DrawList list = engine.BuildDrawList();
            draw.push_back(Micros([&] { drawing.Draw(list); }));
        }
    }
    Report("update (no drawing)", update);
    Report("software draw 540x960", draw);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory            %ld KB\n", usage.ru_maxrss);
    engine.Quit();
    std::filesystem::remove_all(dataDir);
    return 0;
}
