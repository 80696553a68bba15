#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace eng {
class Engine;
}

namespace web {

class WebRenderer;

// What the page shows a test or a benchmark about the running game, without reading
// pixels: window.bpHook.state(since) answers the log lines from `since` on, the named items
// of the last drawn frame (in canvas units), the stored preferences, the frame times and
// the state of the sound;
// window.bpHook.toPage(x, y) maps a canvas point to CSS pixels of the page.
class WebHook {
  public:
    WebHook(eng::Engine& engine, const WebRenderer& renderer);
    ~WebHook();
    WebHook(const WebHook&) = delete;
    WebHook& operator=(const WebHook&) = delete;

    void SetLayout(float cssWidth, float cssHeight);
    // A frame took `seconds` of work (update and drawing).
    void FrameDone(double seconds);

    // The state as JSON text (see above).
    std::string State(std::size_t since) const;

  private:
    static std::string AudioState();

    eng::Engine& engine_;
    const WebRenderer& renderer_;
    float cssWidth_ = 1;
    float cssHeight_ = 1;
    std::vector<float> frameTimes_;  // milliseconds, the most recent ones
    long long frames_ = 0;
};

}  // namespace web
