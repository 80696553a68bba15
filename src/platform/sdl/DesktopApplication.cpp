/*
 * Opens addresses and switches the window to full screen through SDL. OpenURL hands an address to
 * the opener only after IsOpenable accepts it; the opener is SDL_OpenURL or one given by the
 * caller. The full screen methods use the window from SetWindow: without one, fullScreen is false
 * and SetFullScreen does nothing.
 */
#include "platform/sdl/DesktopApplication.h"

#include <SDL.h>

#include "platform/Log.h"

namespace sdl {

DesktopApplication::DesktopApplication(std::string identifier)
    : DesktopApplication(std::move(identifier), [](const std::string& url) {
          if (SDL_OpenURL(url.c_str()) == 0) return true;
          eng::Log::Warning("Cannot open " + url + ": " + SDL_GetError());
          return false;
      }) {}

DesktopApplication::DesktopApplication(std::string identifier, Opener opener)
    : identifier_(std::move(identifier)), opener_(std::move(opener)) {}

std::string DesktopApplication::platform() const {
    return SDL_GetPlatform();
}

bool DesktopApplication::IsOpenable(const std::string& url) {
    return eng::IsOpenableUrl(url);
}

void DesktopApplication::OpenURL(const std::string& url) {
    if (!IsOpenable(url)) {
        eng::Log::Warning("Not opening '" + url + "': only web and mail addresses are opened");
        return;
    }
    eng::Log::Info("OpenURL " + url);
    // The result is not needed here, since the default opener logs its own failures.
    opener_(url);
}

bool DesktopApplication::fullScreen() const {
    // SDL's desktop flag includes the plain full screen bit, so testing for nonzero accepts either
    // kind.
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void DesktopApplication::SetFullScreen(bool on) {
    if (!window_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        eng::Log::Warning(std::string("Cannot change the full screen: ") + SDL_GetError());
        return;
    }
    eng::Log::Info(on ? "Full screen" : "Windowed");
}

}  // namespace sdl
