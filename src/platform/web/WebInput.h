#pragma once
#include <emscripten/html5.h>

#include <functional>
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "platform/art/CanvasMapping.h"

namespace web {

// Turns the page's events into the engine's input and application events:
//   left mouse button, one finger -> pointer press / move / release in canvas units (the
//     mouse is pointer 0, the finger pointer 1; a second finger is ignored while one is down)
//   the mouse wheel                -> a wheel turn over the point under the mouse
//   a focused text field           -> a real input element of the page over it, which a
//     phone types into with its own keyboard; its value becomes the field's text, its Enter
//     submits it and its Escape is Back (FollowTextFocus, after each frame)
//   keys typed, Backspace          -> the focused text field, while the page's element is
//     not the one typed into
//   Escape, the phone's back key   -> the command Back (the back key moves back through the
//     page's history: a guard entry of the game's own turns it into Back, and a Back that
//     nothing in the game takes goes on out of the page); F11 -> ToggleFullScreen
//   the keys of keyboard play, Page Up, Page Down, Home, End -> their commands
//     (platform/Commands.h), unless a text field is focused
//   page hidden / shown            -> focus lost (pointers released) and pause, and back
// Handled events are kept from the page, so it never scrolls, zooms or selects while playing.
class WebInput {
  public:
    explicit WebInput(eng::Engine& engine) : engine_(engine) {}
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    void Install(const char* canvasSelector);
    // The canvas's CSS size, which events count in, and the mapping of its device pixels.
    void SetLayout(float cssWidth, float cssHeight, const art::CanvasMapping& mapping);

    // A point in CSS pixels from the canvas's top-left corner, on the canvas.
    eng::Vec2 PageToCanvas(float x, float y) const;
    bool hidden() const { return hidden_; }
    // A press held down (the game may be waiting on it even while nothing moves).
    bool holding() const { return mouseDown_ || touchId_ >= 0; }
    // Called at every event the page hands over (before it reaches the engine): a page that
    // rests between frames wakes.
    void SetActivity(std::function<void()> woken) { woken_ = std::move(woken); }
    // The frame has carried out the commands sent before it; the page's text element
    // follows the focused field.
    void FrameDone();

  private:
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);
    static EM_BOOL OnWheel(int type, const EmscriptenWheelEvent* e, void* self);

    bool Mouse(int type, const EmscriptenMouseEvent& e);
    bool Touch(int type, const EmscriptenTouchEvent& e);
    bool Key(const EmscriptenKeyboardEvent& e);
    void SetHidden(bool hidden);
    void Pressed();
    void SendOnce(const EmscriptenKeyboardEvent& e, eng::Command command);
    void HistoryBack();
    void Unanswered(eng::Command command);
    friend void HistoryBackFromPage(WebInput* input);
    void ReleaseAll();
    bool Wheel(const EmscriptenWheelEvent& e);
    void FollowTextFocus();
    bool ShowTextElement(eng::TextInput& field);
    void FocusFieldPressed();
    friend void TextFromPage(WebInput* input, int what);
    void PageText(int what);

    eng::Engine& engine_;
    const char* canvas_ = nullptr;
    art::CanvasMapping mapping_;
    float cssWidth_ = art::CanvasMapping::kCanvasWidth;
    float cssHeight_ = art::CanvasMapping::kCanvasHeight;
    bool mouseDown_ = false;
    eng::Vec2 mouseLast_;
    long touchId_ = -1;  // the finger that drives the pointer, or -1
    eng::Vec2 touchLast_;
    eng::Vec2 pressedAt_;  // where the pointer went down
    bool hidden_ = false;
    bool historyBack_ = false;  // the Back waiting for the next frame came from the history
    std::function<void()> woken_;
    void Woken() {
        if (woken_) woken_();
    }
    eng::Ref<eng::TextInput> shownFor_;   // the field the page's text element is over
    float shownAt_[5] = {0, 0, 0, 0, 0};  // where, in CSS pixels, and its font's size
    std::string shownText_;               // the text the two last agreed on
};

}  // namespace web
