#pragma once
#include <functional>
#include <optional>
#include <string>

namespace eng {
class Engine;
}

namespace web {

struct BrowserSettings {
    std::optional<long long> frames;  // stop after this many frames
    std::string identifier = "com.blockpuzzle.game";
};

// Everything set up in the engine before the scene is built (log, stored data, services);
// false stops the start.
using EngineSetUp = std::function<bool(eng::Engine&)>;
using SceneBuilder = std::function<void(eng::Engine&)>;

// Starts the game in the page's canvas: the engine (made here: it outlives main, which
// returns to the browser), the canvas drawing, input, OpenAL sound (Web Audio, started by
// the first touch or click) and the browser application; then the scene, and a frame at the
// display's rate stepped by the real elapsed time. Returns at once; false when the set-up
// failed.
bool StartBrowser(const BrowserSettings& settings, const EngineSetUp& setUp,
                  const SceneBuilder& buildScene);

// The page address's query ("?seed=3&debug=1"), for the options.
std::string AddressQuery();

}  // namespace web
