// What a frame of the leaderboard screen costs while its list scrolls, beside its floor
// measured in the same run: the game's scene with the day's board open (400 players, the
// player's row pinned), stepped at 1/60 s and drawn every frame by the software renderer into
// a window-sized surface as the window draws (the kept picture redrawn where it changed).
//   scrolling   a finger dragging the list up and down, let go to glide, and wheel turns
//   floor       the same screen at rest (nothing changes: the frame's update alone)
// Each beside the 60 Hz frame it must fit into. Not a test: `make bench` runs it on an
// optimised build. `scroll_bench FRAMES` sets the length.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "app/Scene.h"
#include "board_services.h"
#include "frame_stats.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "state/GameManager.h"
#include "ui/BoardList.h"
#include "ui/GameUI.h"
#include "ui/LeaderboardUi.h"
#include "ui/ScrollView.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr double kFrameMicros = 1e6 / 60;
constexpr int kWidth = 540, kHeight = 960;  // the window's default size

using benchstats::CpuMicros;
using benchstats::Stats;
using benchstats::Summarise;

// The scene with the leaderboard open on a board of 400, drawn into a surface.
class Screen {
  public:
    Screen() {
        engine.log().SetEcho(false);
        engine.SeedRandom(1);
        auto owned = std::make_unique<boards::TableServices>(engine.completions());
        owned->set_playerId("me");
        std::vector<eng::services::BoardRow> rows = boards::Players(400);
        rows[249].playerId = "me";
        owned->boards["daily"] = {rows, "2026-12-25", {}, {}};
        engine.SetServices(std::move(owned));
        app::BuildScene(engine);
        engine.StepFrames(30);
        ui().Open();
        for (int i = 0; i < 120 && ui().state() != LeaderboardUi::State::Ready; ++i)
            engine.Step(kStep);
        engine.StepFrames(30);
        drawing.SetOutputSize(kWidth, kHeight);
        drawing.SetCaching(true);
        engine.SetRenderer(&drawing);
    }
    ~Screen() {
        engine.SetRenderer(nullptr);
        engine.Quit();
    }
    LeaderboardUi& ui() { return *GameManager::GameUi()->leaderboardUi; }

    eng::Engine engine;
    sdl::SurfacePtr surface{
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888)};
    sdl::RendererPtr renderer{SDL_CreateSoftwareRenderer(surface.get())};
    sdl::SdlRenderer drawing{renderer.get(), sdl::FontFinder().Find()};
};

// The input of frame `i` of a scroll that never rests: a drag up over 40 frames, let go to
// glide for 50, a drag down, a glide, then wheel turns a notch every 6 frames for 60.
void Gesture(eng::Engine& engine, eng::Vec2 at, int i) {
    const int t = i % 240;
    eng::PointerInput& input = engine.input();
    auto drag = [&](int start, float rise) {
        const int k = t - start;
        if (k == 0) input.Press(at - eng::Vec2{0, rise / 2});
        if (k > 0 && k <= 40) input.Move(at + eng::Vec2{0, rise * (k / 40.0f - 0.5f)});
        if (k == 40) input.Release(at + eng::Vec2{0, rise / 2});
    };
    if (t < 90) drag(0, 700);
    if (t >= 90 && t < 180) drag(90, -700);
    if (t >= 180 && t % 6 == 0) input.Wheel(at, {0, t < 210 ? -1.0f : 1.0f});
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(240, std::atoi(argv[1])) : 4800;
    sdl::SdlSystem system(0);
    if (!system.ok()) {
        std::fprintf(stderr, "scroll_bench: %s\n", system.error().c_str());
        return 1;
    }
    Screen screen;
    ScrollView& scroll = *screen.ui().scroll;
    const eng::Rect r = scroll.gameObject().rect();
    const eng::Vec2 at =
        scroll.gameObject().TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0}).xy();
    std::vector<double> resting, scrolling;
    screen.engine.StepFrames(30);  // the first picture painted
    for (int i = 0; i < frames / 4; ++i) {
        const double start = CpuMicros();
        screen.engine.Step(kStep);
        resting.push_back(CpuMicros() - start);
    }
    int moved = 0;
    for (int i = 0; i < frames; ++i) {
        Gesture(screen.engine, at, i);
        const float before = scroll.offset();
        const double start = CpuMicros();
        screen.engine.Step(kStep);
        scrolling.push_back(CpuMicros() - start);
        moved += scroll.offset() != before ? 1 : 0;
    }
    const Stats floor = Summarise(resting), s = Summarise(scrolling);
    std::printf(
        "%d frames of the leaderboard's list scrolling at 1/60 s, drawn at %dx%d in "
        "software; CPU time of the main thread\n\n",
        frames, kWidth, kHeight);
    auto row = [](const char* what, const Stats& st) {
        std::printf("%-34s mean %8.1f us  p50 %8.1f  p99 %8.1f  max %9.1f\n", what, st.mean, st.p50,
                    st.p99, st.max);
    };
    row("floor: the screen at rest", floor);
    row("the list scrolling, drawn", s);
    std::printf("%-34s %.1fx the floor; the 60 Hz frame holds %.1f of them (p99: %.1f)\n", "",
                floor.mean > 0 ? s.mean / floor.mean : 0.0, kFrameMicros / s.mean,
                kFrameMicros / s.p99);
    std::printf("%-34s the list moved in %.0f%% of the frames; %llu drawn\n", "",
                100.0 * moved / frames,
                static_cast<unsigned long long>(screen.drawing.framesPresented()));
    return 0;
}
