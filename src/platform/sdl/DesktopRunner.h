#pragma once
#include <functional>
#include <optional>
#include <string>

namespace eng {
class Engine;
}

namespace sdl {

struct DesktopSettings {
    bool headless = false;            // fixed 1/60 s frames, no window, no sound device
    bool realtime = false;            // headless frames paced to the wall clock instead
    std::optional<long long> frames;  // stop after this many frames
    std::string screenshotPath;       // after the last frame, write what it showed as a PNG
    bool showcase = false;            // add the sprite showcase over the scene
    std::string dataDir;              // where the window's place is kept (empty: nowhere)
    std::string identifier = "com.blockpuzzle.game";
    std::string title = "Block Puzzle";
    int windowWidth = 540;  // in points, where there is no display to fit
    int windowHeight = 960;
};

using SceneBuilder = std::function<void(eng::Engine&)>;

// Sets the desktop up, builds the scene (after the sound and the other services are in
// place, so the scene starts with them), and runs it until it quits or the frames run out.
//   window:   a resizable window, frames paced to the engine's target rate with the real
//             elapsed time, OpenAL sound, controller rumble, the desktop application.
//   headless: fixed 1/60 s frames; with a screenshot, drawn by the software renderer on an
//             offscreen surface of the canvas's size (no display needed). With `realtime`,
//             paced and stepped as the window is, and nothing drawn.
// The engine has quit when it returns. Returns the program's exit status.
int RunDesktop(eng::Engine& engine, const DesktopSettings& settings,
               const SceneBuilder& buildScene);

}  // namespace sdl
