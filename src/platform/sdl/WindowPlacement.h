#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdl {

// Where the window goes: plain geometry in the desktop's coordinates (points, y down), with
// no SDL here, so that the rules can be tested and the stored text fuzzed alone.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The window manager's decorations around the window's own area (its title bar on top).
struct FrameSize {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const FrameSize&) const = default;
};

// The window as it was last seen: its own area (without the frame) and the frame around it.
struct WindowPlace {
    ScreenRect client;
    FrameSize frame;
    bool operator==(const WindowPlace&) const = default;
};

struct WindowShape {
    int w = 9, h = 16;           // the canvas's proportions
    int minW = 180, minH = 320;  // the smallest window the game allows
};

// A frame guessed before the window manager has told: a title bar of a common height.
constexpr FrameSize kGuessedFrame{32, 4, 4, 4};

// The first window: the largest of `shape` whose frame fits the usable area, centred in it.
ScreenRect FirstWindow(const ScreenRect& usable, const FrameSize& frame, const WindowShape& shape);

// A remembered window checked against today's displays (their usable areas, the primary one
// first): kept where it was when its frame lies wholly on one display; otherwise moved onto
// the display it overlaps most (shrunk, keeping its shape, if it is larger than that display),
// or centred on the primary one when it overlaps none. With no display, kept as it was.
ScreenRect FitOnDisplays(const WindowPlace& remembered, const std::vector<ScreenRect>& usable,
                         const WindowShape& shape);

// The stored text (JSON, a few dozen bytes). Parsing refuses anything out of the bounds a
// real window has (why says which), so a damaged or hand-edited file cannot place the window
// at an absurd size or far off every screen for long: FitOnDisplays does the rest.
constexpr std::size_t kMaxPlaceBytes = 4096;
std::optional<WindowPlace> ParseWindowPlace(std::string_view text, std::string& why);
std::string FormatWindowPlace(const WindowPlace& place);

}  // namespace sdl
