// The window's remembered place, as the desktop window reads it from the data directory at
// start-up: whatever parses comes back the same through the stored form, and the window it
// gives lies wholly on one of the displays once fitted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/WindowPlacement.h"

namespace {

bool Inside(const sdl::ScreenRect& area, const sdl::ScreenRect& r) {
    return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w &&
           r.y + r.h <= area.y + area.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    auto place = sdl::ParseWindowPlace(text, why);
    if (!place) {
        if (why.empty()) std::abort();
        return 0;
    }
    auto again = sdl::ParseWindowPlace(sdl::FormatWindowPlace(*place), why);
    if (!again || *again != *place) std::abort();
    // A laptop beside a 4K display, both larger than the smallest window with any frame.
    const std::vector<sdl::ScreenRect> displays = {{0, 0, 1366, 768}, {1366, -200, 3840, 2160}};
    const sdl::FrameSize& f = place->frame;
    if (f.left + f.right + 180 > 1366 || f.top + f.bottom + 320 > 768) return 0;
    const sdl::ScreenRect r = sdl::FitOnDisplays(*place, displays, sdl::WindowShape{});
    const sdl::ScreenRect outer{r.x - f.left, r.y - f.top, r.w + f.left + f.right,
                                r.h + f.top + f.bottom};
    if (!Inside(displays[0], outer) && !Inside(displays[1], outer)) std::abort();
    if (r.w < 180 || r.h < 320) std::abort();
    return 0;
}
