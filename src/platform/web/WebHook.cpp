/*
 * Publishes the running game's state to page scripts as a global JavaScript object and carries
 * their calls back into C++. The constructor hands the page a raw pointer to the hook; the
 * exported C functions receive it with each call and forward to the matching method. A state
 * request is built as JSON in C++, copied to the wasm heap, then parsed and freed in JavaScript.
 * What it reports comes from the engine and the renderer at the moment of asking, combined with
 * the layout width and the timings stored by earlier SetLayout and FrameDone calls.
 */
#include "platform/web/WebHook.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Widgets.h"
#include "platform/web/WebRenderer.h"

namespace web {

namespace {

constexpr std::size_t kKeptFrameTimes = 4096;

}  // namespace

// clang-format off
EM_JS(void, bp_hook_install, (const void* hook), {
    globalThis.bpHook = {
        state(since) {
            // A call without an argument passes 0 and so gets the whole log. The text is parsed
            // into separate JavaScript values before its buffer is freed.
            const text = _bp_hook_state(hook, since || 0);
            const state = JSON.parse(UTF8ToString(text));
            _free(text);
            return state;
        },
        toPage(x, y) {
            // Only the mapping is wanted: a start index this far past the log's end keeps its
            // lines out of the JSON.
            const m = this.state(1e9).mapping;
            // Canvas y grows upwards and page y downwards, hence the flip. With x 0, y 10, scale 2
            // and height 100, canvas point (5, 100) lands at (10, 10) and (5, 0) at (10, 210).
            return [m.x + x * m.scale, m.y + (m.height - y) * m.scale];
        },
        setCaching(on) { _bp_hook_set_caching(hook, on ? 1 : 0); },
        // Pixels of the frame as kept that differ from it drawn whole (see WebRenderer).
        keptDifference(tolerance) { return _bp_hook_kept_difference(hook, tolerance); },
        keptSprites() { return bpCanvas.keptCount(); },
    };
});
// The state of the page's sound ("running", "suspended", ...), or "none".
EM_JS(char*, bp_hook_audio, (), {
    const all = typeof AL === 'undefined' ? [] : Object.values(AL.contexts);
    const state = all.length ? all[0].audioCtx.state : 'none';
    const size = lengthBytesUTF8(state) + 1;
    const copy = _malloc(size);
    stringToUTF8(state, copy, size);
    return copy;
});
EM_JS(void, bp_hook_remove, (), { delete globalThis.bpHook; });
// clang-format on

// Called by bpHook.state with the hook the page was given; the caller frees the text.
extern "C" EMSCRIPTEN_KEEPALIVE char* bp_hook_state(const web::WebHook* hook, int since) {
    // A negative index would turn into a huge one in the cast and skip the whole log, so it counts
    // as 0.
    std::string state = hook->State(static_cast<std::size_t>(std::max(since, 0)));
    // The copy comes from malloc because the page releases it with _free; the extra byte holds the
    // terminating null that UTF8ToString stops at.
    char* copy = static_cast<char*>(std::malloc(state.size() + 1));
    std::memcpy(copy, state.c_str(), state.size() + 1);
    return copy;
}

extern "C" EMSCRIPTEN_KEEPALIVE void bp_hook_set_caching(web::WebHook* hook, int on) {
    hook->SetCaching(on != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE int bp_hook_kept_difference(web::WebHook* hook, int tolerance) {
    return hook->KeptDifference(tolerance);
}

WebHook::WebHook(eng::Engine& engine, WebRenderer& renderer)
    : engine_(engine), renderer_(renderer) {
    bp_hook_install(this);
}

// The page's object holds a raw pointer to this hook, so it has to go when the hook does.
WebHook::~WebHook() {
    bp_hook_remove();
}

// State divides this width by the renderer's output width, so both must describe the same layout.
// Until the first call the width is 1.
void WebHook::SetLayout(float cssWidth, float cssHeight) {
    cssWidth_ = cssWidth;
    cssHeight_ = cssHeight;
}

void WebHook::SetCaching(bool on) {
    renderer_.SetCaching(on);
}

int WebHook::KeptDifference(int tolerance) {
    return renderer_.DifferenceFromWhole(tolerance);
}

void WebHook::FrameDone(double start, double seconds, bool resting) {
    resting_ = resting;
    // At the limit the oldest entry makes room, so the list stays in time order and never exceeds
    // kKeptFrameTimes.
    if (frameTimes_.size() >= kKeptFrameTimes) frameTimes_.erase(frameTimes_.begin());
    frameTimes_.push_back(static_cast<float>(seconds * 1000));
    if (frameGaps_.size() >= kKeptFrameTimes) frameGaps_.erase(frameGaps_.begin());
    // The first frame has no predecessor (lastStart_ is still -1) and adds no gap. Starts at 1.000
    // and 1.016 seconds give a gap of 16 ms.
    if (lastStart_ >= 0) frameGaps_.push_back(static_cast<float>((start - lastStart_) * 1000));
    lastStart_ = start;
    ++frames_;
}

std::string WebHook::AudioState() {
    // The text was allocated with _malloc on the JavaScript side, so it is released with free.
    std::unique_ptr<char, decltype(&std::free)> state(bp_hook_audio(), &std::free);
    return state ? state.get() : "none";
}

std::string WebHook::State(std::size_t since) const {
    using nlohmann::json;
    json log = json::array();
    const auto& entries = engine_.log().entries();
    // An index at or past the end gives an empty log, not an error.
    for (std::size_t i = since; i < entries.size(); ++i) {
        log.push_back(std::string(eng::LevelName(entries[i].level)) + " " + entries[i].text);
    }
    json items = json::array();
    for (const eng::DrawItem& item : engine_.lastDrawList().items) {
        if (item.objectName.empty()) continue;
        items.push_back({{"name", item.objectName},
                         {"text", item.text},
                         {"sprite", item.sprite},
                         {"x", item.center.x},
                         {"y", item.center.y},
                         {"w", item.size.x},
                         {"h", item.size.y},
                         {"a", item.color.a},
                         {"dimmed", item.dimmed}});
    }
    const art::CanvasMapping& m = renderer_.mapping();
    // CSS pixels per output pixel: a CSS width of 800 over an output width of 1600 gives 0.5. The
    // same factor serves both axes.
    float cssPerPixel = cssWidth_ / static_cast<float>(m.outputWidth());
    // Every button on show, with the size in CSS pixels of what takes its presses.
    json pressables = json::array();
    const float cssPerUnit = m.pixelsPerUnit() * cssPerPixel;
    for (const eng::Button* button : engine_.FindAll<eng::Button>()) {
        const eng::Object& o = button->gameObject();
        eng::Vec2 size = o.size() * o.lossyScale().xy();
        // An active TouchPad child can only enlarge the reported size, axis by axis: a 40 by 20
        // button with a 30 by 50 pad counts as 40 by 50.
        if (const eng::Object* pad = o.FindChild("TouchPad"); pad && pad->activeInHierarchy()) {
            const eng::Vec2 padSize = pad->size() * pad->lossyScale().xy();
            size = {std::max(size.x, padSize.x), std::max(size.y, padSize.y)};
        }
        pressables.push_back({{"name", o.name()},
                              {"w", std::fabs(size.x) * cssPerUnit},
                              {"h", std::fabs(size.y) * cssPerUnit}});
    }
    // logSize counts the whole log whatever `since` was, so a caller can pass it as the next
    // `since` to get only newer lines.
    json state = {{"frames", frames_},
                  {"logSize", entries.size()},
                  {"log", log},
                  {"items", items},
                  {"prefs", json::parse(engine_.prefs().Serialize(), nullptr, false)},
                  {"frameTimes", frameTimes_},
                  {"frameGaps", frameGaps_},
                  {"framesDrawn", renderer_.framesDrawn()},
                  {"pressables", pressables},
                  {"resting", resting_},
                  {"audio", AudioState()},
                  {"mapping",
                   {{"x", m.areaOrigin().x * cssPerPixel},
                    {"y", m.areaOrigin().y * cssPerPixel},
                    {"scale", m.pixelsPerUnit() * cssPerPixel},
                    {"height", m.canvasHeight()}}}};
    return state.dump();
}

}  // namespace web
