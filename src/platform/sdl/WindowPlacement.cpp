#include "platform/sdl/WindowPlacement.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sdl {

namespace {

// X11 keeps coordinates in 16 bits; no display is larger than this on any system we run on.
constexpr int kMaxCoordinate = 32767;
constexpr int kMaxSide = 16384;
constexpr int kMaxFrameSide = 256;

ScreenRect Outer(const ScreenRect& c, const FrameSize& f) {
    return {c.x - f.left, c.y - f.top, c.w + f.left + f.right, c.h + f.top + f.bottom};
}

bool Contains(const ScreenRect& outer, const ScreenRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

long long Overlap(const ScreenRect& a, const ScreenRect& b) {
    long long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    long long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Never below `low`, even where `high` is lower (a display smaller than the smallest window:
// its top-left corner, with the title bar, stays on the screen).
int ClampLowFirst(int v, int low, int high) {
    return std::max(low, std::min(v, high));
}

// The room for the window's own area on a display, once the frame is around it.
struct Room {
    int w, h;
};
Room RoomOn(const ScreenRect& usable, const FrameSize& f) {
    return {std::max(0, usable.w - f.left - f.right), std::max(0, usable.h - f.top - f.bottom)};
}

// `w` x `h` scaled down, keeping its shape, until it fits the room; never below the minimum.
// Whole numbers throughout, so that every build rounds alike.
ScreenRect ShrinkToRoom(long long w, long long h, Room room, const WindowShape& shape) {
    if (w > room.w || h > room.h) {
        if (w * room.h <= h * room.w) {  // the height is what limits it
            w = w * room.h / h;
            h = room.h;
        } else {
            h = h * room.w / w;
            w = room.w;
        }
    }
    return {0, 0, std::max(static_cast<int>(w), shape.minW),
            std::max(static_cast<int>(h), shape.minH)};
}

ScreenRect CentredOn(ScreenRect size, const ScreenRect& usable, const FrameSize& f) {
    Room room = RoomOn(usable, f);
    size.x = usable.x + f.left + std::max(0, (room.w - size.w) / 2);
    size.y = usable.y + f.top + std::max(0, (room.h - size.h) / 2);
    return size;
}

bool WithinBounds(const WindowPlace& p) {
    auto coordinate = [](int v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    auto side = [](int v) { return v >= 1 && v <= kMaxSide; };
    auto frame = [](int v) { return v >= 0 && v <= kMaxFrameSide; };
    return coordinate(p.client.x) && coordinate(p.client.y) && side(p.client.w) &&
           side(p.client.h) && frame(p.frame.top) && frame(p.frame.left) && frame(p.frame.bottom) &&
           frame(p.frame.right);
}

// The whole number under `key`, or nothing (a missing key, a fraction, a text, a bool).
std::optional<int> IntAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<long long>();
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

ScreenRect FirstWindow(const ScreenRect& usable, const FrameSize& frame, const WindowShape& shape) {
    Room room = RoomOn(usable, frame);
    int h = std::min(room.h, static_cast<int>(static_cast<long long>(room.w) * shape.h / shape.w));
    int w = static_cast<int>(static_cast<long long>(h) * shape.w / shape.h);
    ScreenRect size{0, 0, std::max(w, shape.minW), std::max(h, shape.minH)};
    return CentredOn(size, usable, frame);
}

ScreenRect FitOnDisplays(const WindowPlace& remembered, const std::vector<ScreenRect>& usable,
                         const WindowShape& shape) {
    const FrameSize& f = remembered.frame;
    // Never smaller than the game allows (a hand-edited file), or the window would grow there.
    ScreenRect client = remembered.client;
    client.w = std::max(client.w, shape.minW);
    client.h = std::max(client.h, shape.minH);
    if (usable.empty()) return client;
    const ScreenRect outer = Outer(client, f);
    for (const ScreenRect& display : usable) {
        if (Contains(display, outer)) return client;
    }
    std::size_t best = 0;
    long long bestOverlap = 0;
    for (std::size_t i = 0; i < usable.size(); ++i) {
        if (Overlap(usable[i], outer) > bestOverlap) {
            best = i;
            bestOverlap = Overlap(usable[i], outer);
        }
    }
    const ScreenRect& display = usable[best];
    ScreenRect fitted = ShrinkToRoom(client.w, client.h, RoomOn(display, f), shape);
    if (bestOverlap == 0) return CentredOn(fitted, display, f);
    // Moved as little as it takes to come wholly onto the display.
    fitted.x =
        ClampLowFirst(client.x, display.x + f.left, display.x + display.w - f.right - fitted.w);
    fitted.y =
        ClampLowFirst(client.y, display.y + f.top, display.y + display.h - f.bottom - fitted.h);
    return fitted;
}

std::optional<WindowPlace> ParseWindowPlace(std::string_view text, std::string& why) {
    if (text.size() > kMaxPlaceBytes) {
        why = "is larger than " + std::to_string(kMaxPlaceBytes) + " bytes";
        return std::nullopt;
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    const auto frame = json.find("frame");  // end() for anything but an object
    if (frame == json.end() || !json.is_object() || !frame->is_object()) {
        why = "is not a window's place (an object with x, y, width, height and frame)";
        return std::nullopt;
    }
    auto x = IntAt(json, "x"), y = IntAt(json, "y"), w = IntAt(json, "width"),
         h = IntAt(json, "height");
    auto top = IntAt(*frame, "top"), left = IntAt(*frame, "left"), bottom = IntAt(*frame, "bottom"),
         right = IntAt(*frame, "right");
    if (!x || !y || !w || !h || !top || !left || !bottom || !right) {
        why = "lacks a whole number for one of x, y, width, height and the frame's sides";
        return std::nullopt;
    }
    WindowPlace place{{*x, *y, *w, *h}, {*top, *left, *bottom, *right}};
    if (!WithinBounds(place)) {
        why = "holds a size or a position no window has";
        return std::nullopt;
    }
    return place;
}

std::string FormatWindowPlace(const WindowPlace& p) {
    nlohmann::json json = {{"x", p.client.x},
                           {"y", p.client.y},
                           {"width", p.client.w},
                           {"height", p.client.h},
                           {"frame",
                            {{"top", p.frame.top},
                             {"left", p.frame.left},
                             {"bottom", p.frame.bottom},
                             {"right", p.frame.right}}}};
    return json.dump() + "\n";
}

}  // namespace sdl
