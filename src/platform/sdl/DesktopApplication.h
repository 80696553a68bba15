#pragma once
#include <functional>
#include <string>

#include "platform/Application.h"

struct SDL_Window;

namespace sdl {

// The application around the game on the desktop. Addresses open in the user's browser
// through SDL (which starts the desktop's opener directly, never through a shell); only web
// and mail addresses are opened.
class DesktopApplication : public eng::Application {
  public:
    using Opener = std::function<bool(const std::string& url)>;

    explicit DesktopApplication(std::string identifier = "com.blockpuzzle.game");
    // Tests replace what opens an address.
    DesktopApplication(std::string identifier, Opener opener);

    std::string platform() const override;
    std::string identifier() const override { return identifier_; }
    void OpenURL(const std::string& url) override;
    // The window that goes full screen (on the desktop's own resolution), or none.
    void SetWindow(SDL_Window* window) { window_ = window; }
    bool fullScreen() const override;
    void SetFullScreen(bool on) override;

    static bool IsOpenable(const std::string& url);

  private:
    std::string identifier_;
    Opener opener_;
    SDL_Window* window_ = nullptr;
};

}  // namespace sdl
