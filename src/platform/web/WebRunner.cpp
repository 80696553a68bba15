#include "platform/web/WebRunner.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>

#include "platform/Audio.h"
#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Haptics.h"
#include "platform/Prefs.h"
#include "platform/openal/OpenAlAudio.h"
#include "platform/web/WebApplication.h"
#include "platform/web/WebHook.h"
#include "platform/web/WebInput.h"
#include "platform/web/WebRenderer.h"

// clang-format off
EM_JS(char*, bp_address_query, (), {
    const query = window.location.search || "";
    const size = lengthBytesUTF8(query) + 1;
    const copy = _malloc(size);
    stringToUTF8(query, copy, size);
    return copy;
});
EM_JS(void, bp_canvas_setup, (const char* selector), {
    bpCanvas.setup(UTF8ToString(selector));
});
// Writes the canvas's size in device pixels and in CSS pixels.
EM_JS(void, bp_canvas_layout, (int* pixels, float* css), {
    const [w, h, cssW, cssH] = bpCanvas.layout();
    HEAP32[pixels >> 2] = w;
    HEAP32[(pixels >> 2) + 1] = h;
    HEAPF32[css >> 2] = cssW;
    HEAPF32[(css >> 2) + 1] = cssH;
});
// Browsers let sound start only from a press or a key, and Emscripten's OpenAL tries once on a
// touch's start, which does not count: every release, click or key tries again until it plays.
EM_JS(void, bp_audio_unlock_install, (), {
    const events = ['touchend', 'mouseup', 'pointerup', 'click', 'keydown'];
    const unlock = () => {
        const waiting = Object.values(AL.contexts).map((c) => c.audioCtx)
            .filter((a) => a.state !== 'running' && a.state !== 'closed');
        waiting.forEach((a) => a.resume().catch(() => {}));
        if (!waiting.length) events.forEach((e) => removeEventListener(e, unlock, true));
    };
    events.forEach((e) => addEventListener(e, unlock, true));
});
// For the time to the first frame (the benchmark reads it from the page's timeline).
EM_JS(void, bp_mark_first_frame, (), { performance.mark("bp-first-frame"); });
// clang-format on

namespace web {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kLongestStep = 0.1;  // a stalled tab is not replayed
// A page whose picture stays the same rests: after this many frames drawing nothing, and with
// no work on its way, it stops asking for animation frames and steps on a slow beat instead
// (the game's clocks go on: an ad timer, a delay), until an event comes or a step draws.
constexpr int kQuietFramesToRest = 30;
constexpr double kRestBeatMs = 250;
constexpr double kLongestRestStep = 0.5;

// What runs in the page: lives from the start until the frames run out (or for good).
class BrowserSession {
  public:
    explicit BrowserSession(const BrowserSettings& settings)
        : settings_(settings), input_(*engine_), hook_(*engine_, renderer_) {}

    eng::Engine& engine() { return *engine_; }

    void Install() {
        // The page has one thread: an answer still on its way cannot arrive while a frame
        // waits for it, so late results land on the first frame after they are in.
        engine_->completions().SetWaitForLateWork(false);
        bp_canvas_setup(kCanvas);
        engine_->SetRenderer(&renderer_);
        engine_->SetAudio(openal::OpenAudio({}, &engine_->completions()));
        bp_audio_unlock_install();
        engine_->SetApplication(std::make_unique<WebApplication>(settings_.identifier));
        input_.Install(kCanvas);
        input_.SetActivity([this] { Wake(); });
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &OnResize);
        emscripten_set_beforeunload_callback(this, &OnUnload);
        UpdateLayout();
    }

    // One frame; false once the frames have run out.
    bool Frame() {
        double now = emscripten_get_now() / 1000;
        const double longest = resting_ ? kLongestRestStep : kLongestStep;
        double step = last_ < 0 ? 1.0 / 60 : std::clamp(now - last_, 0.0, longest);
        last_ = now;
        UpdateLayout();
        engine_->Step(static_cast<float>(step));
        input_.FrameDone();
        hook_.FrameDone(now, emscripten_get_now() / 1000 - now, resting_);
        if (frame_ == 0) bp_mark_first_frame();
        ++frame_;
        quietFrames_ = renderer_.drewLast() ? 0 : quietFrames_ + 1;
        return !(settings_.frames && frame_ >= *settings_.frames) && !engine_->quitRequested();
    }

    // After a frame of the animation loop: rests if the picture has stood still long enough.
    void MaybeRest() {
        if (resting_ || !Quiet()) return;
        resting_ = true;
        emscripten_pause_main_loop();
        beat_ = emscripten_set_timeout(&Beat, kRestBeatMs, this);
    }

    // An event: back to a frame at every animation frame.
    void Wake() {
        if (!resting_) return;
        resting_ = false;
        emscripten_clear_timeout(beat_);
        emscripten_resume_main_loop();
    }

    void Stop() {
        engine_->Quit();
        engine_->SetRenderer(nullptr);
        eng::Log::Info("Browser run ended after " + std::to_string(frame_) + " frames");
    }

  private:
    bool Quiet() const {
        return quietFrames_ >= kQuietFramesToRest && engine_->completions().pending() == 0 &&
               !input_.holding();
    }

    static void Beat(void* self);

    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* self) {
        static_cast<BrowserSession*>(self)->Wake();
        return false;
    }

    static const char* OnUnload(int, const void*, void* self) {
        // A closed tab keeps what was played: the store is written before the page goes.
        static_cast<BrowserSession*>(self)->engine_->prefs().Save();
        return nullptr;
    }

    void UpdateLayout() {
        int pixels[2] = {0, 0};
        float css[2] = {0, 0};
        bp_canvas_layout(pixels, css);
        if (pixels[0] == layout_[0] && pixels[1] == layout_[1] && css[0] == css_[0] &&
            css[1] == css_[1]) {
            return;
        }
        std::copy(pixels, pixels + 2, layout_);
        std::copy(css, css + 2, css_);
        renderer_.SetOutputSize(pixels[0], pixels[1]);
        input_.SetLayout(css[0], css[1], renderer_.mapping());
        engine_->SetCanvasSize(renderer_.mapping().canvasSize());  // a tall phone shows more
        hook_.SetLayout(css[0], css[1]);
    }

    BrowserSettings settings_;
    std::unique_ptr<eng::Engine> engine_ = std::make_unique<eng::Engine>();
    WebRenderer renderer_;
    WebInput input_;
    WebHook hook_;
    double last_ = -1;
    long long frame_ = 0;
    int quietFrames_ = 0;  // frames in a row that drew nothing
    bool resting_ = false;
    long beat_ = 0;
    int layout_[2] = {0, 0};
    float css_[2] = {0, 0};
};

void End(BrowserSession* s) {
    emscripten_cancel_main_loop();
    std::unique_ptr<BrowserSession> ended(s);  // the loop's ownership comes back, to end it
    ended->Stop();
}

void RunFrame(void* session) {
    auto* s = static_cast<BrowserSession*>(session);
    if (!s->Frame()) {
        End(s);
        return;
    }
    s->MaybeRest();
}

// A resting page's slow step: it wakes when the step drew, or when work is on its way again.
void BrowserSession::Beat(void* self) {
    auto* s = static_cast<BrowserSession*>(self);
    if (!s->resting_) return;
    if (!s->Frame()) {
        End(s);
        return;
    }
    if (!s->Quiet() || s->renderer_.drewLast()) {
        s->Wake();
        return;
    }
    s->beat_ = emscripten_set_timeout(&Beat, kRestBeatMs, s);
}

}  // namespace

std::string AddressQuery() {
    std::unique_ptr<char, decltype(&std::free)> query(bp_address_query(), &std::free);
    return query ? query.get() : "";
}

bool StartBrowser(const BrowserSettings& settings, const EngineSetUp& setUp,
                  const SceneBuilder& buildScene) {
    auto session = std::make_unique<BrowserSession>(settings);
    if (setUp && !setUp(session->engine())) return false;
    session->Install();
    if (buildScene) buildScene(session->engine());
    // The browser's frame loop owns the session from here on (RunFrame ends it); the first
    // frame is drawn at once rather than at the next animation frame.
    BrowserSession* owned = session.release();
    emscripten_set_main_loop_arg(&RunFrame, owned, 0, false);
    RunFrame(owned);
    return true;
}

}  // namespace web
