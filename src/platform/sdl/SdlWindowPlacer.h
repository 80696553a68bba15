#pragma once
#include <SDL.h>

#include <optional>
#include <string>

#include "platform/DurableFile.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/WindowPlacement.h"

namespace sdl {

// Opens the window where it fits the screen and remembers where the player left it, in
// "window.json" of the data directory. The first window takes the largest of the canvas's
// shape that the primary display's usable area holds, centred; a remembered one is checked
// against today's displays. The window manager tells the frame's size only once the window
// is up: until then it is guessed (the remembered frame, or a common title bar), and the window
// is fitted again if the guess was wrong.
class WindowPlacer {
  public:
    // `dataDir` empty: the place is neither read nor kept.
    explicit WindowPlacer(const std::string& dataDir);

    // A window of `flags` at its place; `place` false (no display, nobody sees it): the design
    // size, centred, and nothing is kept.
    WindowPtr Create(const std::string& title, Uint32 flags, int designW, int designH, bool place);
    // Every event: the frame once it is known, and the player's moves and resizes.
    void Handle(SDL_Window* window, const SDL_Event& e);
    // Keeps the window's last place outside full screen (as the window closes).
    void Save(SDL_Window* window);

  private:
    void Settle(SDL_Window* window);
    void Note(SDL_Window* window);

    std::optional<eng::DurableFile> file_;
    std::optional<WindowPlace> remembered_;
    std::optional<WindowPlace> last_;  // the last place seen outside full screen and maximised
    FrameSize frame_ = kGuessedFrame;  // as guessed, then as the window manager told
    bool settling_ = false;            // the frame is not known yet
    Uint64 settleUntil_ = 0;           // a window manager that draws no frame never tells
};

}  // namespace sdl
