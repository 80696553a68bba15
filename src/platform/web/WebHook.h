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
// the state of the sound, how many frames were drawn, whether the page rests, and each button
// shown with the size in CSS pixels of what takes its presses;
// window.bpHook.toPage(x, y) maps a canvas point to CSS pixels of the page;
// window.bpHook.setCaching(on) draws every frame whole while off (what the kept frames must
// look like); window.bpHook.keptDifference(tolerance) counts the pixels of the frame as kept
// that differ from it drawn whole; window.bpHook.keptSprites() how many sprites came from the
// last visit.
class WebHook {
  public:
    WebHook(eng::Engine& engine, WebRenderer& renderer);
    ~WebHook();
    WebHook(const WebHook&) = delete;
    WebHook& operator=(const WebHook&) = delete;

    void SetLayout(float cssWidth, float cssHeight);
    // A frame that began at `start` (seconds on the page's clock) took `seconds` of work
    // (update and drawing); `resting`: a slow beat's.
    void FrameDone(double start, double seconds, bool resting);
    void SetCaching(bool on);
    int KeptDifference(int tolerance);

    // The state as JSON text (see above).
    std::string State(std::size_t since) const;

  private:
    static std::string AudioState();

    eng::Engine& engine_;
    WebRenderer& renderer_;
    bool resting_ = false;
    float cssWidth_ = 1;
    float cssHeight_ = 1;
    std::vector<float> frameTimes_;  // milliseconds, the most recent ones
    std::vector<float> frameGaps_;   // milliseconds from one frame's start to the next's
    double lastStart_ = -1;
    long long frames_ = 0;
};

}  // namespace web
