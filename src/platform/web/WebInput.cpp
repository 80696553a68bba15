#include "platform/web/WebInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/Commands.h"
#include "platform/Input.h"

// clang-format off
// The guard entry goes over the page once the player has used it (browsers pass over entries
// pushed before that), and again after each back the game took.
EM_JS(void, bp_back_install, (void* input), {
    globalThis.bpBack = {
        arm() {
            if (!(history.state && history.state.bpBack)) history.pushState({bpBack: true}, "");
        },
        leave() { history.go(-2); },  // past the guard put back and off the page
    };
    addEventListener('popstate', () => {
        if (history.state && history.state.bpBack) return;
        bpBack.arm();
        _bp_history_back(input);
    });
});
EM_JS(void, bp_back_arm, (), { bpBack.arm(); });
EM_JS(void, bp_back_leave, (), { bpBack.leave(); });
// The page's text element (web_text.js): what happens in it comes back as bp_text_from_page.
EM_JS(void, bp_text_install, (void* input), {
    bpText.install((what) => _bp_text_from_page(input, what));
});
EM_JS(void, bp_text_show, (float x, float y, float w, float h, float px, const char* text,
                           int most, int align), {
    bpText.show(x, y, w, h, px, UTF8ToString(text), most, align);
});
EM_JS(void, bp_text_set, (const char* text), { bpText.set(UTF8ToString(text)); });
EM_JS(void, bp_text_hide, (), { bpText.hide(); });
EM_JS(int, bp_text_owns_keys, (), { return bpText.owns() ? 1 : 0; });
EM_JS(char*, bp_text_value, (), {
    const value = bpText.value();
    const size = lengthBytesUTF8(value) + 1;
    const copy = _malloc(size);
    stringToUTF8(value, copy, size);
    return copy;
});
// clang-format on

namespace web {

extern "C" EMSCRIPTEN_KEEPALIVE void bp_history_back(WebInput* input) {
    HistoryBackFromPage(input);
}

void HistoryBackFromPage(WebInput* input) {
    input->HistoryBack();
}

extern "C" EMSCRIPTEN_KEEPALIVE void bp_text_from_page(WebInput* input, int what) {
    TextFromPage(input, what);
}

void TextFromPage(WebInput* input, int what) {
    input->PageText(what);
}

namespace {
// What the page's text element tells (web_text.js).
enum PageText { kTextChanged = 0, kTextSubmitted = 1, kTextCancelled = 2, kTextLeft = 3 };
constexpr int kMousePointer = 0;
constexpr int kTouchPointer = 1;
const char* const kWindow = EMSCRIPTEN_EVENT_TARGET_WINDOW;

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The keys of keyboard play (platform/Commands.h). The digit row's keys count by their place
// on the keyboard (the event's code), so that they pick on any layout; the rest by what they
// type (its key), the keypad's digits with them.
std::optional<eng::Command> PlayCommand(const EmscriptenKeyboardEvent& e) {
    struct Named {
        const char* name;
        eng::Command command;
    };
    static constexpr Named kCodes[] = {
        {"Digit1", eng::Command::PickFirst},
        {"Digit2", eng::Command::PickSecond},
        {"Digit3", eng::Command::PickThird},
        {"Digit4", eng::Command::PickParked},
    };
    static constexpr Named kKeys[] = {
        {"1", eng::Command::PickFirst},    {"2", eng::Command::PickSecond},
        {"3", eng::Command::PickThird},    {"4", eng::Command::PickParked},
        {"s", eng::Command::PickParked},   {"S", eng::Command::PickParked},
        {"ArrowLeft", eng::Command::Left}, {"ArrowRight", eng::Command::Right},
        {"ArrowUp", eng::Command::Up},     {"ArrowDown", eng::Command::Down},
        {"r", eng::Command::Turn},         {"R", eng::Command::Turn},
        {"Enter", eng::Command::Drop},     {" ", eng::Command::Drop},
        {"p", eng::Command::Park},         {"P", eng::Command::Park},
        {"t", eng::Command::RotateMode},   {"T", eng::Command::RotateMode},
        {"PageUp", eng::Command::PageUp},  {"PageDown", eng::Command::PageDown},
        {"Home", eng::Command::Home},      {"End", eng::Command::End},
    };
    for (const Named& n : kCodes) {
        if (Is(e.code, n.name)) return n.command;
    }
    for (const Named& n : kKeys) {
        if (Is(e.key, n.name)) return n.command;
    }
    return std::nullopt;
}
}  // namespace

void WebInput::Install(const char* canvasSelector) {
    canvas_ = canvasSelector;
    emscripten_set_mousedown_callback(canvas_, this, true, &OnMouse);
    // Moves and the release count anywhere in the window, like a captured mouse.
    emscripten_set_mousemove_callback(kWindow, this, true, &OnMouse);
    emscripten_set_mouseup_callback(kWindow, this, true, &OnMouse);
    emscripten_set_touchstart_callback(canvas_, this, true, &OnTouch);
    emscripten_set_touchmove_callback(canvas_, this, true, &OnTouch);
    emscripten_set_touchend_callback(canvas_, this, true, &OnTouch);
    emscripten_set_touchcancel_callback(canvas_, this, true, &OnTouch);
    emscripten_set_keydown_callback(kWindow, this, true, &OnKey);
    emscripten_set_visibilitychange_callback(this, true, &OnVisibility);
    emscripten_set_wheel_callback(canvas_, this, true, &OnWheel);
    bp_back_install(this);
    bp_text_install(this);
    engine_.SetUnansweredCommand([this](eng::Command c) { Unanswered(c); });
}

WebInput::~WebInput() {
    if (!canvas_) return;
    emscripten_set_mousedown_callback(canvas_, nullptr, true, nullptr);
    emscripten_set_mousemove_callback(kWindow, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(kWindow, nullptr, true, nullptr);
    emscripten_set_touchstart_callback(canvas_, nullptr, true, nullptr);
    emscripten_set_touchmove_callback(canvas_, nullptr, true, nullptr);
    emscripten_set_touchend_callback(canvas_, nullptr, true, nullptr);
    emscripten_set_touchcancel_callback(canvas_, nullptr, true, nullptr);
    emscripten_set_keydown_callback(kWindow, nullptr, true, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, true, nullptr);
    emscripten_set_wheel_callback(canvas_, nullptr, true, nullptr);
    bp_text_hide();
    engine_.SetUnansweredCommand(nullptr);
}

void WebInput::SetLayout(float cssWidth, float cssHeight, const art::CanvasMapping& mapping) {
    cssWidth_ = std::max(cssWidth, 1.0f);
    cssHeight_ = std::max(cssHeight, 1.0f);
    mapping_ = mapping;
    // The drag threshold stays the same number of device pixels at any size.
    engine_.input().set_canvasUnitsPerPixel(mapping.unitsPerPixel());
}

eng::Vec2 WebInput::PageToCanvas(float x, float y) const {
    return mapping_.PixelToCanvas(
        {x * mapping_.outputWidth() / cssWidth_, y * mapping_.outputHeight() / cssHeight_});
}

EM_BOOL WebInput::OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* input = static_cast<WebInput*>(self);
    const bool taken = input->Mouse(type, *e);
    if (taken) input->Woken();
    return taken;
}

EM_BOOL WebInput::OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    static_cast<WebInput*>(self)->Woken();
    return static_cast<WebInput*>(self)->Touch(type, *e);
}

EM_BOOL WebInput::OnKey(int, const EmscriptenKeyboardEvent* e, void* self) {
    static_cast<WebInput*>(self)->Woken();
    return static_cast<WebInput*>(self)->Key(*e);
}

EM_BOOL WebInput::OnWheel(int, const EmscriptenWheelEvent* e, void* self) {
    static_cast<WebInput*>(self)->Woken();
    return static_cast<WebInput*>(self)->Wheel(*e);
}

EM_BOOL WebInput::OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    static_cast<WebInput*>(self)->Woken();
    static_cast<WebInput*>(self)->SetHidden(e->hidden);
    return false;
}

// The canvas fills the window from its top-left corner, so window coordinates are canvas ones.
bool WebInput::Mouse(int type, const EmscriptenMouseEvent& e) {
    eng::Vec2 p = PageToCanvas(static_cast<float>(e.clientX), static_cast<float>(e.clientY));
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        if (e.button != 0 || touchId_ >= 0) return false;
        mouseDown_ = true;
        mouseLast_ = p;
        pressedAt_ = p;
        Pressed();
        engine_.input().Press(p, kMousePointer);
        return true;
    }
    if (!mouseDown_) return false;
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        mouseLast_ = p;
        engine_.input().Move(p, kMousePointer);
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP && e.button == 0) {
        mouseDown_ = false;
        engine_.input().Release(p, kMousePointer);
        FocusFieldPressed();
    }
    return true;
}

bool WebInput::Touch(int type, const EmscriptenTouchEvent& e) {
    for (int i = 0; i < e.numTouches; ++i) {
        const EmscriptenTouchPoint& t = e.touches[i];
        if (!t.isChanged) continue;
        eng::Vec2 p = PageToCanvas(static_cast<float>(t.clientX), static_cast<float>(t.clientY));
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (touchId_ >= 0 || mouseDown_) continue;  // one pointer at a time
            touchId_ = t.identifier;
            touchLast_ = p;
            pressedAt_ = p;
            Pressed();
            engine_.input().Press(p, kTouchPointer);
        } else if (t.identifier == touchId_) {
            if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                touchLast_ = p;
                engine_.input().Move(p, kTouchPointer);
            } else {
                touchId_ = -1;
                engine_.input().Release(p, kTouchPointer);
                if (type == EMSCRIPTEN_EVENT_TOUCHEND) FocusFieldPressed();
            }
        }
    }
    return true;  // no scrolling, zooming or synthesised mouse events
}

// Pages scroll by pixels (about a hundred a notch), lines (three) or whole pages; the
// game counts notches, away from the player (the page's deltas count towards the end).
bool WebInput::Wheel(const EmscriptenWheelEvent& e) {
    if (e.mouse.ctrlKey) return false;  // the browser's zoom
    double perNotch = 100;
    if (e.deltaMode == DOM_DELTA_LINE) perNotch = 3;
    if (e.deltaMode == DOM_DELTA_PAGE) perNotch = 0.1;
    eng::Vec2 p =
        PageToCanvas(static_cast<float>(e.mouse.clientX), static_cast<float>(e.mouse.clientY));
    engine_.input().Wheel(
        p, {static_cast<float>(e.deltaX / perNotch), static_cast<float>(-e.deltaY / perNotch)});
    return true;
}

bool WebInput::Key(const EmscriptenKeyboardEvent& e) {
    if (bp_text_owns_keys()) return false;  // the page's text element edits with them
    if (e.ctrlKey || e.metaKey || e.altKey) return false;
    if (std::strcmp(e.key, "Escape") == 0) {
        SendOnce(e, eng::Command::Back);
        return true;
    }
    if (std::strcmp(e.key, "F11") == 0) {
        SendOnce(e, eng::Command::ToggleFullScreen);
        return true;
    }
    if (!engine_.input().focusedText()) {
        const std::optional<eng::Command> play = PlayCommand(e);
        if (!play) return false;
        if (!e.repeat || eng::Repeats(*play)) engine_.SendCommand(*play);
        return true;  // the page neither scrolls nor types with them
    }
    if (std::strcmp(e.key, "Backspace") == 0) {
        engine_.input().Backspace();
        return true;
    }
    if (std::strcmp(e.key, "Enter") == 0) {
        if (!e.repeat) engine_.input().Submit();
        return true;
    }
    // A printable key names the one character it types (named keys are longer words).
    std::string key = e.key;
    int characters = 0;
    for (unsigned char c : key) characters += (c & 0xC0) != 0x80 ? 1 : 0;
    if (characters != 1 || static_cast<unsigned char>(key[0]) < 0x20) return false;
    engine_.input().TypeText(key);
    return true;
}

void WebInput::FrameDone() {
    historyBack_ = false;
    FollowTextFocus();
}

// The page's element lies over the focused field, in the field's type size, and shows its
// text; it goes when no field has the focus.
void WebInput::FollowTextFocus() {
    eng::TextInput* field = engine_.input().focusedText();
    if (!field) {
        if (shownFor_) bp_text_hide();
        shownFor_.reset();
        return;
    }
    if (!ShowTextElement(*field) && field->text != shownText_) {  // changed by the game
        bp_text_set(field->text.c_str());
        shownText_ = field->text;
    }
}

// Shows the element over the field unless it is there already, as it was; answers whether it
// was shown now.
bool WebInput::ShowTextElement(eng::TextInput& field) {
    eng::Vec3 corners[4];
    field.gameObject().WorldCorners(corners);
    const float cssPerPixel = cssWidth_ / static_cast<float>(mapping_.outputWidth());
    const eng::Vec2 topLeft = mapping_.CanvasToPixel({corners[0].x, corners[2].y}) * cssPerPixel;
    const eng::Vec2 bottomRight =
        mapping_.CanvasToPixel({corners[2].x, corners[0].y}) * cssPerPixel;
    const float at[5] = {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y,
                         field.fontSize * mapping_.pixelsPerUnit() * cssPerPixel};
    if (shownFor_.get() == &field && std::equal(at, at + 5, shownAt_)) return false;
    const int align = field.align == eng::TextAlign::Left    ? -1
                      : field.align == eng::TextAlign::Right ? 1
                                                             : 0;
    bp_text_show(at[0], at[1], at[2], at[3], at[4], field.text.c_str(),
                 static_cast<int>(field.maxLength), align);
    shownFor_ = eng::Ref<eng::TextInput>(&field);
    std::copy(at, at + 5, shownAt_);
    shownText_ = field.text;
    return true;
}

// A phone's browser opens its keyboard only for a focus given inside the tap's own event
// handler, never from the next frame's: a field the press went down on (and will focus when
// the frame sees it) has the page's element shown and focused over it now.
void WebInput::FocusFieldPressed() {
    eng::Object* hit = engine_.input().Raycast(pressedAt_);
    eng::TextInput* field = hit ? hit->GetBehaviour<eng::TextInput>() : nullptr;
    if (field && field->isActiveAndEnabled()) ShowTextElement(*field);
}

// The element's value is outside text: the field keeps of it what typed text may hold, and
// the element shows what was kept.
void WebInput::PageText(int what) {
    Woken();
    eng::TextInput* field = engine_.input().focusedText();
    if (!field || field != shownFor_.get()) return;
    switch (what) {
        case kTextChanged: {
            std::unique_ptr<char, decltype(&std::free)> value(bp_text_value(), &std::free);
            engine_.input().ReplaceText(value ? value.get() : "");
            shownText_ = field->text;
            if (!value || shownText_ != value.get()) bp_text_set(shownText_.c_str());
            break;
        }
        case kTextSubmitted:
            engine_.input().Submit();
            break;
        case kTextCancelled:
            engine_.SendCommand(eng::Command::Back);
            break;
        case kTextLeft:
            engine_.input().Focus(nullptr);
            break;
        default:
            break;
    }
}

// A held key repeats: one press, one command.
void WebInput::SendOnce(const EmscriptenKeyboardEvent& e, eng::Command command) {
    if (!e.repeat) engine_.SendCommand(command);
}

void WebInput::Pressed() {
    bp_back_arm();
}

void WebInput::HistoryBack() {
    Woken();
    historyBack_ = true;
    engine_.SendCommand(eng::Command::Back);
}

// The phone's back key that nothing in the game took leaves the page, as it leaves an app.
void WebInput::Unanswered(eng::Command command) {
    if (command != eng::Command::Back || !historyBack_) return;
    historyBack_ = false;
    bp_back_leave();
}

// A hidden page is a focus loss and a pause, as a minimised window is on the desktop.
void WebInput::SetHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
        ReleaseAll();
        engine_.SendApplicationFocus(false);
        engine_.SendApplicationPause(true);
    } else {
        engine_.SendApplicationPause(false);
        engine_.SendApplicationFocus(true);
    }
}

// A gesture cut short ends where it was last seen.
void WebInput::ReleaseAll() {
    if (mouseDown_) engine_.input().Release(mouseLast_, kMousePointer);
    if (touchId_ >= 0) engine_.input().Release(touchLast_, kTouchPointer);
    mouseDown_ = false;
    touchId_ = -1;
}

}  // namespace web
