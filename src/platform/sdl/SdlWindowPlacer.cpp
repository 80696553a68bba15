/*
 * Chooses a window's client rectangle and carries it from one run to the next. The constructor
 * reads the kept place and takes its frame as the first guess; Create turns that and the displays'
 * usable areas into a position and size. Handle then follows the window's events: while settling_
 * is on it goes through Settle, which may fit the window again once the real frame is known, and
 * it notes moves and resizes in last_. Save writes last_ when it differs from remembered_. Without
 * a file_, Handle and Save do nothing.
 */
#include "platform/sdl/SdlWindowPlacer.h"

#include <string_view>
#include <vector>

#include "platform/Log.h"
#include "platform/art/CanvasMapping.h"

namespace sdl {

namespace {

constexpr Uint64 kSettleMilliseconds = 2000;
constexpr const char* kFileName = "window.json";

WindowShape CanvasShape() {
    return {static_cast<int>(art::CanvasMapping::kCanvasWidth),
            static_cast<int>(art::CanvasMapping::kCanvasHeight)};
}

std::vector<ScreenRect> UsableAreas() {
    std::vector<ScreenRect> areas;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) {
            areas.push_back({r.x, r.y, r.w, r.h});
        }
    }
    return areas;
}

std::string Describe(const ScreenRect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y);
}

std::string HowPlaced(const std::optional<WindowPlace>& remembered, const ScreenRect& r) {
    if (!remembered) return ", the first";
    if (remembered->client == r) return ", as it was left";
    return ", moved onto the screen from " + Describe(remembered->client);
}

// One of these flags is enough to fail: such a window's rectangle is not a place to come back to.
bool Windowed(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP |
                                          SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0;
}

ScreenRect ClientOf(SDL_Window* window) {
    ScreenRect r;
    SDL_GetWindowPosition(window, &r.x, &r.y);
    SDL_GetWindowSize(window, &r.w, &r.h);
    return r;
}

}  // namespace

WindowPlacer::WindowPlacer(const std::string& dataDir) {
    if (dataDir.empty()) return;
    file_.emplace(std::filesystem::path(dataDir) / kFileName, kMaxPlaceBytes);
    eng::DurableStorage::ReadResult read = file_->Read();
    std::string why = read.why;
    if (read.status == eng::DurableStorage::Status::Read) {
        remembered_ = ParseWindowPlace(read.text, why);
    }
    // A missing file is the normal first run and stays silent; one that cannot be read or parsed
    // is warned about, and remembered_ stays empty.
    if (read.status != eng::DurableStorage::Status::Missing && !remembered_) {
        eng::Log::Warning("The window's place " + file_->name() + " " + why +
                          ": the window opens at its first place");
    }
    if (remembered_) frame_ = remembered_->frame;
}

WindowPtr WindowPlacer::Create(const std::string& title, Uint32 flags, int designW, int designH,
                               bool place) {
    if (!place) file_.reset();
    const std::vector<ScreenRect> areas = place ? UsableAreas() : std::vector<ScreenRect>{};
    // Also reached when no display reports a usable area; settling_ then stays off, so the window
    // is never refitted.
    if (areas.empty()) {
        return WindowPtr(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, designW, designH, flags));
    }
    ScreenRect r = remembered_ ? FitOnDisplays(*remembered_, areas, CanvasShape())
                               : FirstWindow(areas.front(), frame_, CanvasShape());
    eng::Log::Info("Window " + Describe(r) + HowPlaced(remembered_, r));
    // X11 window managers put a new window's frame, not the window, at the asked position.
    std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // With a frame 30 high at the top and 5 wide at the left, a client wanted at 100,100 is asked
    // for at 95,70 on X11.
    const bool framePosition = driver == "x11";
    WindowPtr window(SDL_CreateWindow(title.c_str(), r.x - (framePosition ? frame_.left : 0),
                                      r.y - (framePosition ? frame_.top : 0), r.w, r.h, flags));
    settling_ = window != nullptr;
    settleUntil_ = SDL_GetTicks64() + kSettleMilliseconds;
    return window;
}

void WindowPlacer::Handle(SDL_Window* window, const SDL_Event& e) {
    if (!file_ || e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window)) {
        return;
    }
    if (settling_) Settle(window);
    if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Note(window);
    }
}

// Once the window manager has told the frame, a window whose guessed frame was wrong is
// fitted again with the real one.
void WindowPlacer::Settle(SDL_Window* window) {
    FrameSize f;
    const bool told = SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) == 0 &&
                      f != FrameSize{};
    // Borders that are all zero count as not told yet. Settling is retried on later window events
    // until the deadline, then given up, leaving the guessed frame in force.
    if (!told) {
        settling_ = SDL_GetTicks64() < settleUntil_;
        return;
    }
    settling_ = false;
    // A maximised, minimised or full-screen window only has its frame recorded; resizing it here
    // would disturb that state.
    if (f == frame_ || !Windowed(window)) {
        frame_ = f;
        return;
    }
    frame_ = f;
    const ScreenRect now = ClientOf(window);
    const std::vector<ScreenRect> areas = UsableAreas();
    int display = SDL_GetWindowDisplayIndex(window);
    ScreenRect fitted =
        remembered_ || display < 0 || display >= static_cast<int>(areas.size())
            ? FitOnDisplays({now, f}, areas, CanvasShape())
            : FirstWindow(areas[static_cast<std::size_t>(display)], f, CanvasShape());
    if (fitted == now) return;
    eng::Log::Info("Window fitted to its frame: " + Describe(fitted));
    SDL_SetWindowSize(window, fitted.w, fitted.h);
    SDL_SetWindowPosition(window, fitted.x, fitted.y);
}

// Outside the windowed state last_ keeps its old value, so closing from full screen still saves
// the last windowed place.
void WindowPlacer::Note(SDL_Window* window) {
    if (Windowed(window)) last_ = WindowPlace{ClientOf(window), frame_};
}

void WindowPlacer::Save(SDL_Window* window) {
    if (!file_ || !window) return;
    Note(window);
    if (!last_ || last_ == remembered_) return;
    std::string why;
    if (!file_->Write(FormatWindowPlace(*last_), why)) {
        eng::Log::Warning("Cannot keep the window's place in " + file_->name() + ": " + why);
        return;
    }
    // Updated only after a successful write, so a later Save tries again after a failure and skips
    // the file when nothing has moved.
    remembered_ = last_;
}

}  // namespace sdl
