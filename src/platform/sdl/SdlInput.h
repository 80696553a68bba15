#pragma once
#include <SDL.h>

#include <map>

#include "platform/Engine.h"
#include "platform/art/CanvasMapping.h"

namespace sdl {

// Turns SDL events into the engine's input and application events:
//   left mouse button and fingers -> pointer press / move / release in canvas units (the
//     mouse is pointer 0, fingers 1, 2, ... in the order they touch)
//   text typed, backspace         -> the focused text field
//   Escape, the back key; F11     -> the commands Back; ToggleFullScreen (held keys repeat
//     nothing)
//   the keys of keyboard play     -> their commands (platform/Commands.h), unless a text
//     field is focused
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

    // A point in window points (x right, y down) on the canvas.
    eng::Vec2 WindowToCanvas(float x, float y) const;

  private:
    struct Finger {
        int pointer;
        eng::Vec2 last;
    };

    void OnMouseButton(const SDL_MouseButtonEvent& e);
    void OnMouseMotion(const SDL_MouseMotionEvent& e);
    void OnFinger(const SDL_TouchFingerEvent& e);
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
};

}  // namespace sdl
