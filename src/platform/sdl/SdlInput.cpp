/*
 * Turns SDL events into the engine's pointer, text, command and application calls. Handle() passes
 * each event to its handler, and positions go through WindowToCanvas(), which relies on the sizes
 * and mapping given to SetLayout(). The mouse is pointer 0 and fingers take numbers from 1; their
 * last positions are kept so that ReleaseAll() can end open gestures when the focus goes.
 * FollowTextFocus() is not driven by Handle(): it matches SDL's text input to the engine's focused
 * field each time it is called.
 */
#include "platform/sdl/SdlInput.h"

#include <optional>

#include "platform/Input.h"

namespace sdl {

namespace {

// The keys of keyboard play (platform/Commands.h). Digits count by their place on the
// keyboard, so that the row's first keys pick on any layout (the keypad's while it types
// digits); letters by what they type.
std::optional<eng::Command> PlayCommand(const SDL_Keysym& key) {
    // Combinations with Ctrl, Alt or the system key are left for shortcuts. Shift is not tested,
    // so Shift+R still turns.
    if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return std::nullopt;
    const bool keypadDigits = (key.mod & KMOD_NUM) != 0;
    // Place is tried before meaning: on a French layout the first digit key types "&" but still
    // has SDL_SCANCODE_1, so it picks the first piece. Keys without a match here go on to the
    // switch by symbol.
    switch (key.scancode) {
        case SDL_SCANCODE_1:
            return eng::Command::PickFirst;
        case SDL_SCANCODE_2:
            return eng::Command::PickSecond;
        case SDL_SCANCODE_3:
            return eng::Command::PickThird;
        case SDL_SCANCODE_4:
            return eng::Command::PickParked;
        case SDL_SCANCODE_KP_1:
            if (keypadDigits) return eng::Command::PickFirst;
            break;
        case SDL_SCANCODE_KP_2:
            if (keypadDigits) return eng::Command::PickSecond;
            break;
        case SDL_SCANCODE_KP_3:
            if (keypadDigits) return eng::Command::PickThird;
            break;
        case SDL_SCANCODE_KP_4:
            if (keypadDigits) return eng::Command::PickParked;
            break;
        default:
            break;
    }
    switch (key.sym) {
        case SDLK_s:
            return eng::Command::PickParked;
        case SDLK_LEFT:
            return eng::Command::Left;
        case SDLK_RIGHT:
            return eng::Command::Right;
        case SDLK_UP:
            return eng::Command::Up;
        case SDLK_DOWN:
            return eng::Command::Down;
        case SDLK_r:
            return eng::Command::Turn;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
            return eng::Command::Drop;
        case SDLK_p:
            return eng::Command::Park;
        case SDLK_t:
            return eng::Command::RotateMode;
        case SDLK_PAGEUP:
            return eng::Command::PageUp;
        case SDLK_PAGEDOWN:
            return eng::Command::PageDown;
        case SDLK_HOME:
            return eng::Command::Home;
        case SDLK_END:
            return eng::Command::End;
        default:
            return std::nullopt;
    }
}

}  // namespace

void SdlInput::SetLayout(int windowWidth, int windowHeight, const art::CanvasMapping& mapping) {
    // At least 1, because WindowToCanvas divides by these sizes.
    windowWidth_ = static_cast<float>(std::max(windowWidth, 1));
    windowHeight_ = static_cast<float>(std::max(windowHeight, 1));
    mapping_ = mapping;
    // The drag threshold stays the same number of drawable pixels at any size.
    engine_.input().set_canvasUnitsPerPixel(mapping.unitsPerPixel());
}

eng::Vec2 SdlInput::WindowToCanvas(float x, float y) const {
    // Window points and drawable pixels differ on a high-density display: with 540 points across
    // 1080 pixels sx is 2, so point 100 is pixel 200.
    float sx = mapping_.outputWidth() / windowWidth_;
    float sy = mapping_.outputHeight() / windowHeight_;
    return mapping_.PixelToCanvas({x * sx, y * sy});
}

// The inverse of WindowToCanvas: canvas to pixels, then pixels to points, so pixel 200 in that
// example is point 100 again.
eng::Vec2 SdlInput::CanvasToWindow(eng::Vec2 canvas) const {
    eng::Vec2 pixel = mapping_.CanvasToPixel(canvas);
    return {pixel.x * windowWidth_ / mapping_.outputWidth(),
            pixel.y * windowHeight_ / mapping_.outputHeight()};
}

void SdlInput::FollowTextFocus() {
    eng::TextInput* field = engine_.input().focusedText();
    if (!field) {
        // SDL can have text input on without this class having started it, so its own state is
        // asked as well.
        if (typingInto_ || SDL_IsTextInputActive()) SDL_StopTextInput();
        typingInto_.reset();
        return;
    }
    eng::Vec3 corners[4];
    field->gameObject().WorldCorners(corners);
    // Corner 0 is taken as the lower left and corner 2 as the upper right. The top edge therefore
    // comes from corner 2, and the height is positive in window coordinates, which grow downwards.
    eng::Vec2 topLeft = CanvasToWindow({corners[0].x, corners[2].y});
    eng::Vec2 bottomRight = CanvasToWindow({corners[2].x, corners[0].y});
    SDL_Rect at{static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                static_cast<int>(bottomRight.x - topLeft.x),
                static_cast<int>(bottomRight.y - topLeft.y)};
    // Makes repeated calls cheap: SDL is told again only when the field changes or its rectangle
    // moves.
    if (typingInto_.get() == field && SDL_RectEquals(&at, &typingAt_)) return;
    typingInto_ = eng::Ref<eng::TextInput>(field);
    typingAt_ = at;
    SDL_SetTextInputRect(&at);  // where an input method shows what is being composed
    SDL_StartTextInput();
}

// True means the kind of event belongs here, even if its handler ignored it, as with a right
// click. Keys and window events report for themselves.
bool SdlInput::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            OnMouseButton(e.button);
            return true;
        case SDL_MOUSEMOTION:
            OnMouseMotion(e.motion);
            return true;
        case SDL_MOUSEWHEEL:
            OnWheel(e.wheel);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            OnFinger(e.tfinger);
            return true;
        case SDL_TEXTINPUT:
            engine_.input().TypeText(e.text.text);
            return true;
        case SDL_KEYDOWN:
            return OnKey(e.key);
        case SDL_WINDOWEVENT:
            return OnWindow(e.window);
        case SDL_APP_WILLENTERBACKGROUND:
            SetPaused(true);
            return true;
        case SDL_APP_DIDENTERFOREGROUND:
            SetPaused(false);
            return true;
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            quit_ = true;
            engine_.Quit();
            return true;
        default:
            return false;
    }
}

bool SdlInput::OnKey(const SDL_KeyboardEvent& e) {
    switch (e.keysym.sym) {
        // Repeats are let through, so holding the key goes on deleting.
        case SDLK_BACKSPACE:
            engine_.input().Backspace();
            return true;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            if (!e.repeat) engine_.SendCommand(eng::Command::Back);  // one press, one step back
            return true;
        case SDLK_F11:
            if (!e.repeat) engine_.SendCommand(eng::Command::ToggleFullScreen);
            return true;
        default:
            break;
    }
    // While a text field takes the typing, its characters are text, not play.
    const bool typing = engine_.input().focusedText() != nullptr;
    // Return submits the field once for a press. Its repeats are swallowed, so holding it does not
    // submit again.
    if (typing && (e.keysym.sym == SDLK_RETURN || e.keysym.sym == SDLK_KP_ENTER)) {
        if (!e.repeat) engine_.input().Submit();
        return true;
    }
    const std::optional<eng::Command> play = PlayCommand(e.keysym);
    // A play key pressed while typing is reported as not handled; its character, if it has one,
    // comes separately as SDL_TEXTINPUT.
    if (!play || typing) return false;
    // A held key sends its command again only where eng::Repeats allows it; other repeats are
    // dropped but still count as handled.
    if (!e.repeat || eng::Repeats(*play)) engine_.SendCommand(*play);
    return true;
}

// Mouse positions are whole points: the pointer is at the middle of its point.
void SdlInput::OnMouseButton(const SDL_MouseButtonEvent& e) {
    // SDL also makes mouse events out of touches. OnFinger already deals with those touches, so
    // taking both would press twice for one tap.
    if (e.which == SDL_TOUCH_MOUSEID || e.button != SDL_BUTTON_LEFT) return;
    eng::Vec2 p = WindowToCanvas(e.x + 0.5f, e.y + 0.5f);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        mouseDown_ = true;
        mouseLast_ = p;
        SDL_CaptureMouse(SDL_TRUE);  // the release arrives even outside the window
        engine_.input().Press(p, 0);
    } else if (mouseDown_) {
        mouseDown_ = false;
        SDL_CaptureMouse(SDL_FALSE);
        engine_.input().Release(p, 0);
    }
}

void SdlInput::OnMouseMotion(const SDL_MouseMotionEvent& e) {
    // Movement without the button held is not passed on, so mouseLast_ is the last point of a
    // drag, where ReleaseAll() ends it.
    if (e.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
    mouseLast_ = WindowToCanvas(e.x + 0.5f, e.y + 0.5f);
    engine_.input().Move(mouseLast_, 0);
}

// The wheel's notches, counted away from the player whichever way the system turns them,
// over the point the mouse is at.
void SdlInput::OnWheel(const SDL_MouseWheelEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    // With a flipped direction the sign is turned back: a reported -1 becomes 1.
    const float flip = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
#if SDL_VERSION_ATLEAST(2, 26, 0)
    // From SDL 2.26 the event carries its own position. Older versions give only the mouse's
    // present place, which may have changed since the wheel turned.
    const eng::Vec2 at = WindowToCanvas(e.mouseX + 0.5f, e.mouseY + 0.5f);
#else
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const eng::Vec2 at = WindowToCanvas(x + 0.5f, y + 0.5f);
#endif
    engine_.input().Wheel(at, {e.preciseX * flip, e.preciseY * flip});
}

int SdlInput::FreeFingerPointer() const {
    // Takes the lowest free number from 1, since 0 is the mouse: with 1 and 3 in use it returns 2.
    // The map is finite, so the loop ends.
    for (int id = 1;; ++id) {
        bool used = false;
        for (const auto& [finger, f] : fingers_) used = used || f.pointer == id;
        if (!used) return id;
    }
}

// Finger positions are fractions of the window.
void SdlInput::OnFinger(const SDL_TouchFingerEvent& e) {
    // Fractions become points first, as WindowToCanvas expects: 0.5 across a window of 540 is 270.
    eng::Vec2 p = WindowToCanvas(e.x * windowWidth_, e.y * windowHeight_);
    auto it = fingers_.find(e.fingerId);
    if (e.type == SDL_FINGERDOWN) {
        // A second down without an up between them ends the old gesture at its last point and
        // keeps its pointer number, so presses and releases stay paired.
        if (it != fingers_.end()) engine_.input().Release(it->second.last, it->second.pointer);
        int pointer = it != fingers_.end() ? it->second.pointer : FreeFingerPointer();
        fingers_[e.fingerId] = {pointer, p};
        engine_.input().Press(p, pointer);
        return;
    }
    // After ReleaseAll() a finger still on the glass goes on sending events; without an entry they
    // are ignored until it comes down again.
    if (it == fingers_.end()) return;
    if (e.type == SDL_FINGERMOTION) {
        it->second.last = p;
        engine_.input().Move(p, it->second.pointer);
    } else {
        engine_.input().Release(p, it->second.pointer);
        fingers_.erase(it);
    }
}

bool SdlInput::OnWindow(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            engine_.SendApplicationFocus(true);
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Open gestures end before the engine hears of the lost focus, as their real releases
            // may go to another window.
            ReleaseAll();
            engine_.SendApplicationFocus(false);
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            SetPaused(true);
            return true;
        // One return of the window can bring several of these events; SetPaused() passes on only
        // the first.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            SetPaused(false);
            return true;
        default:
            return false;
    }
}

void SdlInput::SetPaused(bool paused) {
    // Minimising and going to the background share this one flag, so the engine hears of changes
    // only, not of repeats.
    if (paused == minimised_) return;
    minimised_ = paused;
    engine_.SendApplicationPause(paused);
}

// A gesture cut short (focus lost mid-drag) ends where it was last seen.
void SdlInput::ReleaseAll() {
    if (mouseDown_) {
        mouseDown_ = false;
        SDL_CaptureMouse(SDL_FALSE);
        engine_.input().Release(mouseLast_, 0);
    }
    // The entries are cleared only after the loop, which needs each finger's last point and
    // pointer number.
    for (const auto& [finger, f] : fingers_) engine_.input().Release(f.last, f.pointer);
    fingers_.clear();
}

}  // namespace sdl
