#include "platform/sdl/DesktopRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Haptics.h"
#include "platform/art/CanvasMapping.h"
#include "platform/art/Showcase.h"
#include "platform/sdl/DesktopApplication.h"
#include "platform/sdl/FontFinder.h"
#include "platform/sdl/FramePacer.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlHaptics.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlWindowPlacer.h"

namespace sdl {

namespace {

constexpr float kFixedStep = 1.0f / 60.0f;

double Seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency();
}

std::string MillisecondsSince(double then) {
    return std::to_string(std::lround((Seconds() - then) * 1000));
}

bool LastFrame(const DesktopSettings& s, long long frame) {
    return s.frames && frame == *s.frames - 1;
}

void BuildAll(eng::Engine& engine, const DesktopSettings& s, const SceneBuilder& buildScene) {
    if (buildScene) buildScene(engine);
    if (s.showcase) art::BuildShowcase(engine);
}

FontFiles FindFonts() {
    FontFiles fonts = FontFinder().Find();
    if (fonts.found()) {
        eng::Log::Info(fonts.message);
    } else {
        eng::Log::Error(fonts.message);
    }
    return fonts;
}

// Frames paced to the wall clock as the window's are, each stepping the real time since the
// last; background work that is late lands when it is in. Nothing is drawn.
int RunHeadlessRealtime(eng::Engine& engine, const DesktopSettings& s) {
    engine.completions().SetWaitForLateWork(false);
    FramePacer pacer;
    for (long long frame = 0; !engine.quitRequested() && !(s.frames && frame >= *s.frames);
         ++frame) {
        const double wait = pacer.WaitSeconds(Seconds());
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        engine.Step(pacer.BeginFrame(Seconds(), engine.time().targetFrameRate));
    }
    engine.Quit();
    return 0;
}

// Fixed frames; drawn on an offscreen surface only when a screenshot is wanted. No draw list
// is built until then.
int RunHeadless(eng::Engine& engine, const DesktopSettings& s, const SceneBuilder& buildScene) {
    BuildAll(engine, s, buildScene);
    engine.SetBuildDrawList(false);
    if (s.realtime) return RunHeadlessRealtime(engine, s);
    if (s.screenshotPath.empty()) {
        for (long long frame = 0; !engine.quitRequested() && !(s.frames && frame >= *s.frames);
             ++frame) {
            engine.Step(kFixedStep);
        }
        engine.Quit();
        return 0;
    }
    SdlSystem system(0);
    if (!system.ok()) {
        std::fprintf(stderr, "blockpuzzle: cannot start SDL: %s\n", system.error().c_str());
        return 1;
    }
    const int w = static_cast<int>(art::CanvasMapping::kCanvasWidth);
    const int h = static_cast<int>(art::CanvasMapping::kCanvasHeight);
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    RendererPtr renderer(surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr);
    if (!renderer) {
        std::fprintf(stderr, "blockpuzzle: cannot draw offscreen: %s\n", SDL_GetError());
        return 1;
    }
    SdlRenderer drawing(renderer.get(), FindFonts());
    // Only the last frame is drawn: painting every frame in software would make long runs slow.
    for (long long frame = 0; !engine.quitRequested() && frame < *s.frames; ++frame) {
        if (LastFrame(s, frame)) {
            engine.SetRenderer(&drawing);
            drawing.RequestScreenshot(s.screenshotPath);
        }
        engine.Step(kFixedStep);
    }
    engine.SetRenderer(nullptr);
    engine.Quit();
    return drawing.screenshotWritten() ? 0 : 1;
}

// The window, its drawing and input, and the services installed into the engine while it
// lives.
class WindowSession {
  public:
    WindowSession(eng::Engine& engine, const DesktopSettings& settings)
        : engine_(engine),
          settings_(settings),
          system_(SDL_INIT_VIDEO | SDL_INIT_EVENTS),
          placer_(settings.dataDir),
          input_(engine) {}
    ~WindowSession();

    bool Open();
    int Run();

  private:
    bool CreateWindowAndRenderer();
    void InstallServices();
    void UpdateLayout();
    void WaitForNextFrame();
    void Handle(const SDL_Event& e);
    void NoteFrame(long long frame);

    eng::Engine& engine_;
    const DesktopSettings& settings_;
    SdlSystem system_;
    WindowPlacer placer_;
    WindowPtr window_;
    RendererPtr renderer_;
    std::unique_ptr<SdlRenderer> drawing_;
    SdlInput input_;
    FramePacer pacer_;
    int layout_[4] = {0, 0, 0, 0};  // window points and drawable pixels last seen
    double createdAt_ = 0;          // when the window was made
    bool shown_ = false;            // its first frame is on the screen
};

bool WindowSession::Open() {
    if (!system_.ok() || !CreateWindowAndRenderer()) {
        std::fprintf(stderr,
                     "blockpuzzle: cannot open a window: %s\n"
                     "Without a display, run with --headless (or set SDL_VIDEODRIVER=offscreen).\n",
                     system_.ok() ? SDL_GetError() : system_.error().c_str());
        return false;
    }
    // The first frame follows the window at once: the game's background colour, while the
    // fonts are found, the sound opens and the scene is built and painted.
    SdlRenderer::PresentClear(renderer_.get(), eng::DrawList{}.clearColor);
    eng::Log::Info("First frame shown " + MillisecondsSince(createdAt_) +
                   " ms after the window was made");
    drawing_ = std::make_unique<SdlRenderer>(renderer_.get(), FindFonts());
    UpdateLayout();
    engine_.SetRenderer(drawing_.get());
    InstallServices();
    SDL_StopTextInput();  // until a text field takes the focus (SdlInput::FollowTextFocus)
    return true;
}

bool WindowSession::CreateWindowAndRenderer() {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers only
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // Without a display, draw in software straight to the window's memory.
    bool displayless = driver == "offscreen" || driver == "dummy";
    // Asked for, a window without a display is fine; fallen back to, it is a game nobody sees.
    if (displayless && !std::getenv("SDL_VIDEODRIVER")) {
        SDL_SetError("no display was found");
        return false;
    }
    if (displayless) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = placer_.Create(settings_.title, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI,
                             settings_.windowWidth, settings_.windowHeight, !displayless);
    if (!window_) return false;
    createdAt_ = Seconds();
    SDL_SetWindowMinimumSize(window_.get(), 180, 320);
    if (!displayless) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    }
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
        eng::Log::Info("Window on " + driver + ", drawn by " + info.name);
    }
    return true;
}

void WindowSession::InstallServices() {
    // The audio goes before the engine does (see the destructor), so its tickets stay safe.
    engine_.SetAudio(OpenAudio(&engine_.completions()));
    auto haptics = std::make_unique<SdlHaptics>();
    haptics->Initialize();
    engine_.SetHaptics(std::move(haptics));
    auto application = std::make_unique<DesktopApplication>(settings_.identifier);
    application->SetWindow(window_.get());
    engine_.SetApplication(std::move(application));
}

WindowSession::~WindowSession() {
    placer_.Save(window_.get());
    if (!drawing_) return;
    // The engine outlives the window: give it back services that need nothing from SDL.
    engine_.SetRenderer(nullptr);
    engine_.SetHaptics(std::make_unique<eng::LoggingHaptics>());
    engine_.SetAudio(std::make_unique<eng::NullAudio>());
    engine_.SetApplication(
        std::make_unique<DesktopApplication>(settings_.identifier));  // no window
    SDL_StopTextInput();
}

// A resized window keeps the canvas whole; drawing and input follow the new mapping.
void WindowSession::UpdateLayout() {
    int now[4];
    SDL_GetWindowSize(window_.get(), &now[0], &now[1]);
    SDL_GetRendererOutputSize(renderer_.get(), &now[2], &now[3]);
    if (std::equal(now, now + 4, layout_)) return;
    std::copy(now, now + 4, layout_);
    drawing_->SetOutputSize(now[2], now[3]);
    input_.SetLayout(now[0], now[1], drawing_->mapping());
    engine_.SetCanvasSize(drawing_->mapping().canvasSize());  // a tall window shows more
}

// Sleeps in the event wait until the frame is due, handling events as they come. A frame
// that shows nothing new is not drawn, so between changes the game costs only its frames'
// updates.
void WindowSession::WaitForNextFrame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    while (!input_.quitRequested()) {
        int ms = static_cast<int>(pacer_.WaitSeconds(Seconds()) * 1000);
        if (ms <= 0) break;
        if (SDL_WaitEventTimeout(&e, ms)) Handle(e);
    }
}

void WindowSession::Handle(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:  // what the window showed is lost: draw it again
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                drawing_->RequestRedraw();
                break;
            default:
                break;
        }
    }
    placer_.Handle(window_.get(), e);
    input_.Handle(e);
}

void WindowSession::NoteFrame(long long frame) {
    if (shown_ || drawing_->framesPresented() == 0) return;
    shown_ = true;
    eng::Log::Info("The scene shown " + MillisecondsSince(createdAt_) +
                   " ms after the window was made (frame " + std::to_string(frame + 1) + ")");
}

int WindowSession::Run() {
    // Paced to the wall clock: background work that is late lands when it is in, rather than
    // holding up the frame (headless runs wait for it, for replays).
    engine_.completions().SetWaitForLateWork(false);
    for (long long frame = 0; !(settings_.frames && frame >= *settings_.frames); ++frame) {
        WaitForNextFrame();
        if (input_.quitRequested() || engine_.quitRequested()) break;
        UpdateLayout();
        if (LastFrame(settings_, frame) && !settings_.screenshotPath.empty()) {
            drawing_->RequestScreenshot(settings_.screenshotPath);
        }
        engine_.Step(pacer_.BeginFrame(Seconds(), engine_.time().targetFrameRate));
        input_.FollowTextFocus();
        NoteFrame(frame);
    }
    const double seconds = Seconds() - createdAt_;
    eng::Log::Info("Window closes after " + std::to_string(engine_.time().frameCount) +
                   " frames in " + std::to_string(std::lround(seconds)) + " s, " +
                   std::to_string(drawing_->framesPresented()) + " of them drawn");
    engine_.Quit();
    if (settings_.screenshotPath.empty()) return 0;
    return drawing_->screenshotWritten() ? 0 : 1;
}

}  // namespace

int RunDesktop(eng::Engine& engine, const DesktopSettings& settings,
               const SceneBuilder& buildScene) {
    if (!settings.screenshotPath.empty() && !settings.frames) {
        std::fprintf(stderr, "blockpuzzle: a screenshot needs --frames N\n");
        return 2;
    }
    if (settings.headless) return RunHeadless(engine, settings, buildScene);
    WindowSession session(engine, settings);
    if (!session.Open()) return 1;
    BuildAll(engine, settings, buildScene);
    return session.Run();
}

}  // namespace sdl
