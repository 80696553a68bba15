/*
 * Checks how positions in a window become canvas positions, and how SDL events become the engine's
 * pointer, key, wheel and application events. The mapping tests call CanvasMapping directly. The
 * others use a fixture that builds SDL events by hand, passes them to SdlInput::Handle and reads
 * what a recording behaviour on the canvas received. Pointer events and commands are looked at
 * after engine.Step, while focus, pause, quit and typed text show their effect straight after
 * Handle. A test that checks positions has to set the layout first, since the same window point
 * lands elsewhere on the canvas in another layout.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Widgets.h"
#include "platform/art/CanvasMapping.h"
#include "platform/sdl/SdlInput.h"

namespace {

using art::CanvasMapping;
using eng::Vec2;

// The worked numbers in these tests take the canvas as 1080 by 1920 units, with y growing upwards
// from the bottom edge.
constexpr float kW = CanvasMapping::kCanvasWidth;
constexpr float kH = CanvasMapping::kCanvasHeight;

void ExpectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// Writes down every pointer and application event it gets.
class Recorder : public eng::Behaviour {
  public:
    // Copies in order of arrival, so they can be read after the frame that delivered them. Nothing
    // clears them between steps, so counts add up over a test.
    std::vector<eng::PointerEvent> downs, ups, drags;
    std::vector<eng::WheelEvent> wheels;
    std::vector<bool> focus, pause;
    std::vector<eng::Command> commands;
    int quits = 0;
    unsigned pointerEvents() const override {
        return eng::kPointerDown | eng::kPointerUp | eng::kBeginDrag | eng::kDrag | eng::kEndDrag |
               eng::kWheel;
    }
    void OnWheel(const eng::WheelEvent& e) override { wheels.push_back(e); }
    void OnPointerDown(const eng::PointerEvent& e) override { downs.push_back(e); }
    void OnPointerUp(const eng::PointerEvent& e) override { ups.push_back(e); }
    void OnDrag(const eng::PointerEvent& e) override { drags.push_back(e); }

  protected:
    // Full-screen requests don't arrive here: the engine's application carries them out, as the
    // F11 test shows.
    bool OnCommand(eng::Command command) override {
        commands.push_back(command);
        return true;
    }
    void OnApplicationFocus(bool focused) override { focus.push_back(focused); }
    void OnApplicationPause(bool paused) override { pause.push_back(paused); }
    void OnApplicationQuit() override { ++quits; }
};

// An engine whose whole canvas takes pointer rays.
class SdlInputTest : public ::testing::Test {
  protected:
    SdlInputTest() : input(engine) {
        eng::Object& canvas = engine.CreateObject("Canvas");
        // With the pivot and the position both at zero, the canvas's bottom-left corner is the
        // origin, so event positions can be compared with canvas coordinates directly.
        canvas.set_pivot({0, 0});
        canvas.SetSize({kW, kH});
        canvas.set_localPosition({0, 0, 0});
        eng::Object& pad = engine.CreateObject("Pad", &canvas);
        // The pad fills the canvas, so a press anywhere on the canvas reaches the recorder and a
        // press outside it doesn't.
        pad.Stretch();
        pad.AddBehaviour<eng::Image>("rect");
        recorder = &pad.AddBehaviour<Recorder>();
    }

    // The first pair is the window size in the units mouse events use, the second the size of the
    // drawable in pixels. They differ on a high-density display.
    void Layout(int windowW, int windowH, int pixelsW, int pixelsH) {
        input.SetLayout(windowW, windowH, CanvasMapping(pixelsW, pixelsH));
    }
    // SDL_Event is a union, so the member filled in has to match the type: motion for
    // SDL_MOUSEMOTION, button for a press or release. The button's state field is not set here, so
    // the event type alone tells down from up.
    void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
        }
        input.Handle(e);
    }
    // Finger positions are fractions of the window from its top-left corner, not pixels: x 0.5 is
    // the middle at whatever window size.
    void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        input.Handle(e);
    }
    // Sets only the key code and the repeat flag. Keys known by their scancode, such as the digits
    // of play, need an event that fills in the scancode too.
    void Key(SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        input.Handle(e);
    }
    void Window(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        input.Handle(e);
    }

    // The engine is declared before the input that is built on it, so it is constructed first and
    // destroyed last. Keep this order.
    eng::Engine engine;
    sdl::SdlInput input;
    // Points at the behaviour on the pad, which belongs to the engine; the fixture doesn't delete
    // it.
    Recorder* recorder = nullptr;
};

TEST(SdlCanvasMapping, AWindowOfTheCanvasShapeIsFilledEdgeToEdge) {
    CanvasMapping m(540, 960);
    EXPECT_FLOAT_EQ(m.pixelsPerUnit(), 540 / kW);
    ExpectNear(m.PixelToCanvas({0, 0}), {0, kH});  // top-left pixel corner: canvas top-left
    ExpectNear(m.PixelToCanvas({540, 960}), {kW, 0});
    // Pixels count down from the top and canvas units up from the bottom: 240 of 960 pixels is a
    // quarter of the way down, so three quarters of the way up, 1440.
    ExpectNear(m.PixelToCanvas({270, 240}), {kW / 2, kH * 3 / 4});
    for (Vec2 p : {Vec2(12.5f, 700), Vec2(539, 1), Vec2(300, 480)}) {
        ExpectNear(m.CanvasToPixel(m.PixelToCanvas(p)), p);
    }
}

TEST(SdlCanvasMapping, AWideWindowLetterboxesLeftAndRight) {
    CanvasMapping m(1000, 960);
    // 960 * 1080 / 1920 gives an area 540 pixels wide, which leaves (1000 - 540) / 2 = 230 pixels
    // for each bar.
    float areaWidth = 960 * kW / kH;  // as tall as the window, canvas-shaped
    float left = (1000 - areaWidth) / 2;
    EXPECT_NEAR(m.areaOrigin().x, left, 1e-3f);
    EXPECT_NEAR(m.areaOrigin().y, 0, 1e-3f);
    ExpectNear(m.PixelToCanvas({left, 0}), {0, kH});
    ExpectNear(m.PixelToCanvas({left + areaWidth, 960}), {kW, 0});
    ExpectNear(m.PixelToCanvas({500, 480}), {kW / 2, kH / 2});
    // Positions are not clamped to the canvas: five pixels into the bar, at two units per pixel,
    // gives x = -10. That is what lets a click on a bar miss.
    EXPECT_LT(m.PixelToCanvas({left - 5, 480}).x, 0);  // in the bar, off the canvas
}

// Between 16:9 and 21:9 the canvas grows with the window instead of leaving bars.
TEST(SdlCanvasMapping, ATallWindowGrowsTheCanvasUpTo21By9) {
    CanvasMapping m(540, 1200);  // 20:9
    // The width stays at 1080 units, two per pixel, so 1200 pixels of height make a canvas 2400
    // units tall.
    const float tall = 1080.0f * 1200 / 540;
    EXPECT_FLOAT_EQ(m.canvasHeight(), tall);
    EXPECT_NEAR(m.areaOrigin().x, 0, 1e-3f);
    EXPECT_NEAR(m.areaOrigin().y, 0, 1e-3f);
    ExpectNear(m.PixelToCanvas({0, 0}), {0, tall});
    ExpectNear(m.PixelToCanvas({540, 1200}), {kW, 0});
    EXPECT_FLOAT_EQ(m.unitsPerPixel(), kW / 540);
    EXPECT_FLOAT_EQ(CanvasMapping(540, 960).canvasHeight(), kH);  // 16:9 as before
}

// Taller than 21:9, the tallest canvas is letterboxed top and bottom.
TEST(SdlCanvasMapping, AWindowTallerThan21By9LetterboxesTopAndBottom) {
    CanvasMapping m(540, 1400);
    const float tallest = CanvasMapping::kTallestCanvasHeight;
    EXPECT_FLOAT_EQ(m.canvasHeight(), tallest);
    // At 21:9 a canvas 1080 wide is 2520 tall. It takes 1260 of the 1400 pixels, leaving a bar of
    // 70 at the top and at the bottom.
    float areaHeight = 540 * tallest / kW;
    float top = (1400 - areaHeight) / 2;
    EXPECT_NEAR(m.areaOrigin().y, top, 1e-3f);
    ExpectNear(m.PixelToCanvas({0, top}), {0, tallest});
    ExpectNear(m.PixelToCanvas({540, top + areaHeight}), {kW, 0});
    EXPECT_GT(m.PixelToCanvas({270, top - 3}).y, tallest);
    EXPECT_FLOAT_EQ(m.unitsPerPixel(), kW / 540);
}

TEST_F(SdlInputTest, AMouseClickLandsOnTheCanvasPointUnderItAtTwoWindowSizes) {
    // The pointer is at the middle of the pixel it is over.
    Layout(540, 960, 540, 960);
    Mouse(SDL_MOUSEBUTTONDOWN, 269, 479);
    Mouse(SDL_MOUSEBUTTONUP, 269, 479);
    engine.Step(1.0f / 60);
    ASSERT_EQ(recorder->downs.size(), 1u);
    float scale = 540 / kW;
    // Pixel 269 counts as 269.5, and at half a pixel per unit that is x = 539. In y, 479.5 pixels
    // down is 959 units down, so 961 from the bottom.
    ExpectNear(recorder->downs[0].position, {269.5f / scale, kH - 479.5f / scale});

    Layout(800, 600, 800, 600);  // canvas as tall as the window, bars left and right
    Mouse(SDL_MOUSEBUTTONDOWN, 400, 300);
    Mouse(SDL_MOUSEBUTTONUP, 400, 300);
    engine.Step(1.0f / 60);
    ASSERT_EQ(recorder->downs.size(), 2u);
    // The scale is 600 / 1920 = 0.3125 pixels per unit, so the canvas is 337.5 pixels wide and
    // starts at 231.25. Pixel 400.5 then maps to x = 541.6.
    scale = 600 / kH;
    float left = (800 - kW * scale) / 2;
    ExpectNear(recorder->downs[1].position, {(400.5f - left) / scale, kH - 300.5f / scale});
    EXPECT_EQ(recorder->ups.size(), 2u);
}

TEST_F(SdlInputTest, AClickOnTheLetterboxBarMissesTheCanvas) {
    Layout(800, 600, 800, 600);
    // The canvas covers x from 231.25 to 568.75 here, so 20 lies in the left bar and 780 in the
    // right one.
    Mouse(SDL_MOUSEBUTTONDOWN, 20, 300);
    Mouse(SDL_MOUSEBUTTONUP, 20, 300);
    Mouse(SDL_MOUSEBUTTONDOWN, 780, 300);
    Mouse(SDL_MOUSEBUTTONUP, 780, 300);
    engine.Step(1.0f / 60);
    EXPECT_TRUE(recorder->downs.empty());
}

TEST_F(SdlInputTest, ADragMovesByThePointerMovementInCanvasUnits) {
    Layout(800, 600, 800, 600);
    float unitsPerPixel = kH / 600;
    // The threshold is set in pixels but compared in canvas units, so the layout has to rescale
    // it, here by 1920 / 600 = 3.2.
    EXPECT_FLOAT_EQ(engine.input().dragThreshold(),
                    eng::PointerInput::kDragThresholdPixels * unitsPerPixel);
    Mouse(SDL_MOUSEBUTTONDOWN, 400, 300);
    Mouse(SDL_MOUSEMOTION, 405, 300);  // under the threshold: no drag yet
    engine.Step(1.0f / 60);
    EXPECT_TRUE(recorder->drags.empty());
    Mouse(SDL_MOUSEMOTION, 430, 280);
    Mouse(SDL_MOUSEMOTION, 450, 260);
    Mouse(SDL_MOUSEBUTTONUP, 450, 260);
    engine.Step(1.0f / 60);
    // Two moves within one frame stay two drag events and are not merged into one.
    ASSERT_EQ(recorder->drags.size(), 2u);
    // The delta runs from the previous move, not from the press: 20 pixels right and 20 up, or 64
    // units each way. Moving up the screen lowers the pixel y but raises the canvas y.
    ExpectNear(recorder->drags[1].delta, {20 * unitsPerPixel, 20 * unitsPerPixel});
    ExpectNear(recorder->drags[1].position - recorder->drags[1].pressPosition,
               {50 * unitsPerPixel, 40 * unitsPerPixel});
}

TEST_F(SdlInputTest, OnAHighDensityDisplayWindowPointsMapThroughTheDrawablePixels) {
    Layout(540, 960, 1080, 1920);  // two pixels per point
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
    Mouse(SDL_MOUSEBUTTONUP, 100, 200);
    engine.Step(1.0f / 60);
    ASSERT_EQ(recorder->downs.size(), 1u);
    // The half is added in window points, before the scaling: 100.5 points are 201 pixels, and at
    // this size one pixel is one unit.
    ExpectNear(recorder->downs[0].position, {100.5f * 2, kH - 200.5f * 2});
    EXPECT_FLOAT_EQ(engine.input().dragThreshold(), eng::PointerInput::kDragThresholdPixels);
}

TEST_F(SdlInputTest, FingersAreSeparatePointersAtFractionsOfTheWindow) {
    Layout(800, 600, 800, 600);
    Finger(SDL_FINGERDOWN, 71, 0.5f, 0.5f);
    Finger(SDL_FINGERDOWN, 93, 0.5f, 0.25f);
    Finger(SDL_FINGERUP, 71, 0.5f, 0.5f);
    Finger(SDL_FINGERUP, 93, 0.5f, 0.25f);
    engine.Step(1.0f / 60);
    ASSERT_EQ(recorder->downs.size(), 2u);
    ExpectNear(recorder->downs[0].position, {kW / 2, kH / 2});
    // A quarter of the way down the window is three quarters of the way up the canvas.
    ExpectNear(recorder->downs[1].position, {kW / 2, kH * 3 / 4});
    EXPECT_NE(recorder->downs[0].pointerId, recorder->downs[1].pointerId);
    EXPECT_NE(recorder->downs[0].pointerId, 0);  // the mouse's pointer
    EXPECT_EQ(recorder->ups.size(), 2u);
}

TEST_F(SdlInputTest, MouseEventsMadeUpFromTouchesAreLeftOut) {
    Layout(540, 960, 540, 960);
    // SDL marks mouse events it makes from touches with this id. Taking them as well would count
    // one touch twice, as a finger and as a mouse.
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_TOUCH_MOUSEID);
    Mouse(SDL_MOUSEBUTTONUP, 100, 100, SDL_TOUCH_MOUSEID);
    engine.Step(1.0f / 60);
    EXPECT_TRUE(recorder->downs.empty());
}

TEST_F(SdlInputTest, LosingFocusEndsAGestureAndTellsTheGame) {
    Layout(540, 960, 540, 960);
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
    // No button-up event is sent, so the release recorded below comes from the loss of focus
    // alone.
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    engine.Step(1.0f / 60);
    EXPECT_EQ(recorder->ups.size(), 1u);
    EXPECT_FALSE(engine.input().pressed(0));
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(recorder->focus, (std::vector<bool>{false, true}));
}

TEST_F(SdlInputTest, MinimisingPausesOnceAndRestoringResumes) {
    Window(SDL_WINDOWEVENT_MINIMIZED);
    Window(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(input.minimised());
    Window(SDL_WINDOWEVENT_RESTORED);
    Window(SDL_WINDOWEVENT_SHOWN);
    // The second minimise and the show after the restore change nothing, so the game hears one
    // pause and one resume.
    EXPECT_EQ(recorder->pause, (std::vector<bool>{true, false}));
}

TEST_F(SdlInputTest, ClosingTheWindowQuitsTheEngine) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    EXPECT_TRUE(input.Handle(e));
    EXPECT_TRUE(input.quitRequested());
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(recorder->quits, 1);
}

TEST_F(SdlInputTest, TypedTextAndBackspaceReachTheFocusedField) {
    eng::Object& field = engine.CreateObject("Field");
    auto& text = field.AddBehaviour<eng::TextInput>();
    engine.input().Focus(&text);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "h\xC3\xA9");  // "hé"
    input.Handle(e);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    input.Handle(key);
    // The é takes two bytes in UTF-8. Backspace has to remove both, or half a character would stay
    // behind the h.
    EXPECT_EQ(text.text, "h");
}

TEST_F(SdlInputTest, EscapeAndTheBackKeyAskForBackAndF11ForFullScreen) {
    Key(SDLK_ESCAPE);
    Key(SDLK_ESCAPE, true);  // held: one step back, not many
    Key(SDLK_AC_BACK);
    Key(SDLK_F11);
    Key(SDLK_F11, true);
    Key(SDLK_a);
    EXPECT_TRUE(recorder->commands.empty()) << "carried out in the next frame";
    engine.Step(1.0f / 60);
    // The two Backs are the first Escape and the back key; the held Escape adds none.
    EXPECT_EQ(recorder->commands,
              (std::vector<eng::Command>{eng::Command::Back, eng::Command::Back}));
    // Had the held F11 counted as well, it would have switched full screen off again.
    EXPECT_TRUE(engine.application().fullScreen()) << "the window's business, not the game's";
    Key(SDLK_F11);
    engine.Step(1.0f / 60);
    EXPECT_FALSE(engine.application().fullScreen());
}

// The keys of keyboard play: digits by their place on the keyboard (the AZERTY row's first key
// types "&" and still picks; the keypad's only while it types digits), letters by what they
// type, Ctrl with a key is no play, a held arrow repeats its move and nothing else repeats.
TEST_F(SdlInputTest, TheKeysOfPlayBecomeTheirCommands) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        bool repeat;
        // Empty when the key must send no command.
        std::vector<eng::Command> sent;
    };
    using C = eng::Command;
    // Several rows come in pairs that differ in one field, such as keypad 2 with and without Num
    // Lock, or R with and without Ctrl. Held Right and held PageDown still send their command,
    // while held Space and held End send none.
    const Case cases[] = {
        {SDL_SCANCODE_1, SDLK_1, 0, false, {C::PickFirst}},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 0, false, {C::PickFirst}},
        {SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM, false, {C::PickSecond}},
        {SDL_SCANCODE_KP_2, SDLK_KP_2, 0, false, {}},
        {SDL_SCANCODE_3, SDLK_3, 0, false, {C::PickThird}},
        {SDL_SCANCODE_4, SDLK_4, 0, false, {C::PickParked}},
        {SDL_SCANCODE_S, SDLK_s, KMOD_LSHIFT, false, {C::PickParked}},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, false, {C::Left}},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, true, {C::Right}},
        {SDL_SCANCODE_UP, SDLK_UP, 0, false, {C::Up}},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, false, {C::Down}},
        {SDL_SCANCODE_R, SDLK_r, 0, false, {C::Turn}},
        {SDL_SCANCODE_R, SDLK_r, KMOD_LCTRL, false, {}},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, false, {C::Drop}},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, false, {C::Drop}},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, false, {C::Drop}},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, true, {}},
        {SDL_SCANCODE_P, SDLK_p, 0, false, {C::Park}},
        {SDL_SCANCODE_Q, SDLK_q, 0, false, {}},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, true, {C::PageDown}},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, false, {C::PageUp}},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, false, {C::Home}},
        {SDL_SCANCODE_END, SDLK_END, 0, false, {C::End}},
        {SDL_SCANCODE_END, SDLK_END, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym) + std::string(c.repeat ? " held" : ""));
        recorder->commands.clear();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = c.scancode;
        e.key.keysym.sym = c.sym;
        e.key.keysym.mod = c.mod;
        e.key.repeat = c.repeat ? 1 : 0;
        input.Handle(e);
        // Commands are carried out in the next frame, so each case needs its own step before the
        // check, and the list is cleared before each case.
        engine.Step(1.0f / 60);
        EXPECT_EQ(recorder->commands, c.sent);
    }
}

TEST_F(SdlInputTest, AFocusedFieldKeepsTheKeysOfPlayAsText) {
    eng::Object& field = engine.CreateObject("Field");
    engine.input().Focus(&field.AddBehaviour<eng::TextInput>());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_1;
    e.key.keysym.sym = SDLK_1;
    EXPECT_FALSE(input.Handle(e)) << "left to the text it types";
    engine.Step(1.0f / 60);
    EXPECT_TRUE(recorder->commands.empty());
}

// The wheel turns over the point under the mouse, in notches away from the player whichever
// way the system is set to turn them; a touchpad's fractions of a notch stay fractions.
TEST_F(SdlInputTest, TheWheelTurnsOverThePointUnderTheMouse) {
    Layout(540, 960, 540, 960);
    auto wheel = [&](float y, Uint32 direction, int x, int at) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseY = y;
        // The cast turns -0.25 into 0, so the third event carries its movement in preciseY alone.
        e.wheel.y = static_cast<Sint32>(y);
        e.wheel.direction = direction;
        e.wheel.mouseX = x;
        e.wheel.mouseY = at;
        EXPECT_TRUE(input.Handle(e));
    };
    wheel(1, SDL_MOUSEWHEEL_NORMAL, 270, 480);
    wheel(1, SDL_MOUSEWHEEL_FLIPPED, 10, 10);
    wheel(-0.25f, SDL_MOUSEWHEEL_NORMAL, 270, 480);
    engine.Step(1.0f / 60);
    ASSERT_EQ(recorder->wheels.size(), 3u);
    EXPECT_FLOAT_EQ(recorder->wheels[0].notches.y, 1);
    ExpectNear(recorder->wheels[0].position, {540 + 1, 960 - 1});
    // A flipped event has its sign turned round, so 1 becomes -1.
    EXPECT_FLOAT_EQ(recorder->wheels[1].notches.y, -1);
    ExpectNear(recorder->wheels[1].position, {21, 1920 - 21});
    EXPECT_FLOAT_EQ(recorder->wheels[2].notches.y, -0.25f);
}

// SDL's text input (an input method's window, a system's on-screen keyboard) runs while a
// field has the focus, and Enter goes to the field then, not to play.
TEST_F(SdlInputTest, TextInputRunsWhileAFieldHasTheFocus) {
    // Switched on first so that the next call has something to turn off while no field has the
    // focus.
    SDL_StartTextInput();  // as SDL starts on some systems
    input.FollowTextFocus();
    EXPECT_FALSE(SDL_IsTextInputActive());
    eng::Object& o = engine.CreateObject("Field");
    auto& field = o.AddBehaviour<eng::TextInput>();
    int submitted = 0;
    field.onSubmit.push_back([&] { ++submitted; });
    engine.input().Focus(&field);
    input.FollowTextFocus();
    EXPECT_TRUE(SDL_IsTextInputActive());
    Key(SDLK_RETURN);
    engine.Step(1.0f / 60);
    EXPECT_EQ(submitted, 1);
    EXPECT_TRUE(recorder->commands.empty()) << "no drop of a piece";
    // Switching the field's object off takes its focus away by the next step, after which the same
    // Enter key means a drop again.
    o.SetActive(false);
    engine.Step(1.0f / 60);
    input.FollowTextFocus();
    EXPECT_FALSE(SDL_IsTextInputActive());
    Key(SDLK_RETURN);
    engine.Step(1.0f / 60);
    EXPECT_EQ(recorder->commands, std::vector<eng::Command>{eng::Command::Drop});
}

}  // namespace
