#pragma once
#include <SDL.h>

#include <map>

#include "platform/Widgets.h"

#include "platform/Engine.h"
#include "platform/art/CanvasMapping.h"

namespace sdl {

// Turns SDL events into the engine's input and application events:
//   left mouse button and fingers -> pointer press / move / release in canvas units (the
//     mouse is pointer 0, fingers 1, 2, ... in the order they touch)
//   the mouse wheel               -> a wheel turn over the point under the mouse
//   text typed, backspace, Enter  -> the focused text field (SDL's text input runs only
//     while a field is focused: FollowTextFocus)
//   Escape, the back key; F11     -> the commands Back; ToggleFullScreen (held keys repeat
//     nothing)
//   the keys of keyboard play, Page Up, Page Down, Home, End -> their commands
//     (platform/Commands.h), unless a text field is focused
//   focus gained / lost           -> SendApplicationFocus (a lost focus releases pointers)
//   minimised / restored          -> SendApplicationPause (also the mobile background events)
//   quit (window closed)          -> Quit
class SdlInput {
  public:
    explicit SdlInput(eng::Engine& engine) : engine_(engine) {}

    // The window's size in points, which mouse events count in, and the mapping of its
    // drawable pixels (more than its points on a high-DPI display). Also sets the engine's
    // canvas units per pixel.
    void SetLayout(int windowWidth, int windowHeight, const art::CanvasMapping& mapping);
    const art::CanvasMapping& mapping() const { return mapping_; }

    // False for events it leaves alone.
    bool Handle(const SDL_Event& event);
    bool quitRequested() const { return quit_; }
    bool minimised() const { return minimised_; }

    // A point in window points (x right, y down) on the canvas, and back.
    eng::Vec2 WindowToCanvas(float x, float y) const;
    eng::Vec2 CanvasToWindow(eng::Vec2 canvas) const;

    // After each frame: SDL's text input (and a system's on-screen keyboard or input method)
    // starts when a text field has taken the focus, at the field's place, and stops when none
    // has it.
    void FollowTextFocus();

  private:
    struct Finger {
        int pointer;
        eng::Vec2 last;
    };

    void OnMouseButton(const SDL_MouseButtonEvent& e);
    void OnMouseMotion(const SDL_MouseMotionEvent& e);
    void OnFinger(const SDL_TouchFingerEvent& e);
    void OnWheel(const SDL_MouseWheelEvent& e);
    bool OnKey(const SDL_KeyboardEvent& e);
    bool OnWindow(const SDL_WindowEvent& e);
    void SetPaused(bool paused);
    void ReleaseAll();
    int FreeFingerPointer() const;

    eng::Engine& engine_;
    art::CanvasMapping mapping_;
    float windowWidth_ = art::CanvasMapping::kCanvasWidth;
    float windowHeight_ = art::CanvasMapping::kCanvasHeight;
    bool mouseDown_ = false;
    eng::Vec2 mouseLast_;
    std::map<SDL_FingerID, Finger> fingers_;
    bool minimised_ = false;
    bool quit_ = false;
    eng::Ref<eng::TextInput> typingInto_;  // the field SDL's text input was started for
    SDL_Rect typingAt_{};
};

}  // namespace sdl
