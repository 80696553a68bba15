// Where the desktop window opens: the first window, a remembered one checked against today's
// displays, and the stored text of its place. (tests/window/placement.sh checks what a real
// window manager does with the result.)
#include "platform/sdl/WindowPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdl {
// Found by GoogleTest beside the type, for failures that read as a window's size and place.
void PrintTo(const ScreenRect& r, std::ostream* os) {
    *os << r.w << "x" << r.h << " at " << r.x << "," << r.y;
}
}  // namespace sdl

namespace {

using sdl::FrameSize;
using sdl::ScreenRect;
using sdl::WindowPlace;

const sdl::WindowShape kShape;          // 9:16, at least 180 x 320
const FrameSize kOpenbox{20, 1, 5, 1};  // what openbox's default theme draws
const ScreenRect kLaptop{0, 0, 1366, 768};
const ScreenRect k4k{0, 0, 3840, 2160};

ScreenRect Outer(const ScreenRect& c, const FrameSize& f) {
    return {c.x - f.left, c.y - f.top, c.w + f.left + f.right, c.h + f.top + f.bottom};
}

bool Inside(const ScreenRect& area, const ScreenRect& r) {
    return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w &&
           r.y + r.h <= area.y + area.h;
}

struct FirstCase {
    const char* name;
    ScreenRect usable;
    FrameSize frame;
    ScreenRect expected;
};

class FirstWindow : public testing::TestWithParam<FirstCase> {};

TEST_P(FirstWindow, IsTheLargestOfTheGameShapeCentredInTheUsableArea) {
    const FirstCase& c = GetParam();
    ScreenRect r = sdl::FirstWindow(c.usable, c.frame, kShape);
    EXPECT_EQ(r, c.expected);
    if (c.usable.w >= 200 && c.usable.h >= 360) {
        EXPECT_TRUE(Inside(c.usable, Outer(r, c.frame)));
        // 9:16 to the pixel: the width is the height's share, rounded down.
        EXPECT_EQ(r.w, r.h * 9 / 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstWindow,
    testing::Values(
        // The laptop the window once opened 76 points above the top of.
        FirstCase{"Laptop", kLaptop, kOpenbox, {474, 20, 417, 743}},
        FirstCase{"FourK", k4k, kOpenbox, {1320, 20, 1200, 2135}},
        FirstCase{"NoFrame", kLaptop, {}, {467, 0, 432, 768}},
        // A panel along the top: the usable area starts below it.
        FirstCase{"BelowAPanel", {0, 27, 1366, 741}, kOpenbox, {482, 47, 402, 716}},
        // The second display, right of the first: its own coordinates.
        FirstCase{"OffsetDisplay", {1920, 0, 1366, 768}, kOpenbox, {2394, 20, 417, 743}},
        // Narrow and tall: the width limits, and the height is centred.
        FirstCase{"Portrait", {0, 0, 600, 1400}, kOpenbox, {1, 176, 597, 1063}},
        // Smaller than the smallest window: that size, its title bar on the screen.
        FirstCase{"TinyDisplay", {0, 0, 160, 240}, kOpenbox, {1, 20, 180, 320}}),
    [](const auto& info) { return info.param.name; });

struct FitCase {
    const char* name;
    WindowPlace remembered;
    std::vector<ScreenRect> displays;
    ScreenRect expected;
};

class RememberedWindow : public testing::TestWithParam<FitCase> {};

TEST_P(RememberedWindow, ComesBackWhollyOnOneDisplay) {
    const FitCase& c = GetParam();
    ScreenRect r = sdl::FitOnDisplays(c.remembered, c.displays, kShape);
    EXPECT_EQ(r, c.expected);
    bool onOne = c.displays.empty();
    for (const ScreenRect& d : c.displays) onOne = onOne || Inside(d, Outer(r, c.remembered.frame));
    EXPECT_TRUE(onOne);
}

const ScreenRect kRight{1366, 0, 1920, 1080};  // a second display right of the laptop

INSTANTIATE_TEST_SUITE_P(
    Table, RememberedWindow,
    testing::Values(
        FitCase{"StaysWhereItWas", {{100, 50, 500, 600}, kOpenbox}, {kLaptop}, {100, 50, 500, 600}},
        // The player's own shape is kept, however far from 9:16.
        FitCase{"WideStays", {{10, 30, 1000, 400}, kOpenbox}, {kLaptop}, {10, 30, 1000, 400}},
        FitCase{"PartlyOffTheRight",
                {{1200, 100, 400, 600}, kOpenbox},
                {kLaptop},
                {965, 100, 400, 600}},
        // Its title bar above the top edge: moved down until the frame is on the screen.
        FitCase{
            "TitleBarAboveTheTop", {{300, 5, 400, 600}, kOpenbox}, {kLaptop}, {300, 20, 400, 600}},
        // Left on a 4K display, opened on the laptop: shrunk in its own shape and centred.
        FitCase{
            "FromA4kDisplay", {{3001, 1020, 1000, 1800}, kOpenbox}, {kLaptop}, {477, 20, 412, 743}},
        // Larger than the display it is on: shrunk, then moved as little as it takes.
        FitCase{"LargerThanTheDisplay",
                {{100, 20, 900, 1600}, kOpenbox},
                {kLaptop},
                {100, 20, 417, 743}},
        FitCase{"OnTheSecondDisplay",
                {{2000, 100, 540, 960}, kOpenbox},
                {kLaptop, kRight},
                {2000, 100, 540, 960}},
        // Across both, mostly on the second: it goes wholly onto the second.
        FitCase{"AcrossTwoDisplays",
                {{1300, 100, 540, 900}, kOpenbox},
                {kLaptop, kRight},
                {1367, 100, 540, 900}},
        // The second display is gone: centred on the one left.
        FitCase{
            "DisplayUnplugged", {{2000, 100, 540, 700}, kOpenbox}, {kLaptop}, {413, 41, 540, 700}},
        // Below the smallest window (edited by hand): grown to it, and still on the screen.
        FitCase{"BelowTheSmallest",
                {{1250, 600, 100, 100}, kOpenbox},
                {kLaptop},
                {1185, 443, 180, 320}},
        FitCase{"NoDisplayKnown", {{-50, -50, 540, 960}, kOpenbox}, {}, {-50, -50, 540, 960}}),
    [](const auto& info) { return info.param.name; });

TEST(StoredWindowPlace, ComesBackAsItWasWritten) {
    const WindowPlace places[] = {{{474, 20, 417, 743}, kOpenbox},
                                  {{-1500, -20, 180, 320}, {0, 0, 0, 0}},
                                  {{32767, -32767, 16384, 16384}, {256, 256, 256, 256}}};
    for (const WindowPlace& place : places) {
        std::string why;
        auto back = sdl::ParseWindowPlace(sdl::FormatWindowPlace(place), why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, place);
    }
}

TEST(StoredWindowPlace, TakesKeysItDoesNotKnow) {
    std::string why;
    auto place =
        sdl::ParseWindowPlace(R"({"x":1,"y":2,"width":300,"height":400,"display":"HDMI-1",)"
                              R"("frame":{"top":3,"left":4,"bottom":5,"right":6,"theme":"x"}})",
                              why);
    ASSERT_TRUE(place) << why;
    EXPECT_EQ(*place, (WindowPlace{{1, 2, 300, 400}, {3, 4, 5, 6}}));
}

struct BadText {
    const char* name;
    std::string text;
};

class RefusedWindowPlace : public testing::TestWithParam<BadText> {};

TEST_P(RefusedWindowPlace, SaysWhy) {
    std::string why;
    EXPECT_FALSE(sdl::ParseWindowPlace(GetParam().text, why));
    EXPECT_FALSE(why.empty());
}

const std::string kFrame = R"("frame":{"top":20,"left":1,"bottom":5,"right":1})";

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedWindowPlace,
    testing::Values(
        BadText{"Empty", ""}, BadText{"NotJson", "x=1 y=2"},
        BadText{"Torn", R"({"x":474,"y":20,"width":41)"}, BadText{"Array", "[474,20,417,743]"},
        BadText{"NoFrame", R"({"x":1,"y":2,"width":300,"height":400})"},
        BadText{"FrameNotObject", R"({"x":1,"y":2,"width":300,"height":400,"frame":[1,2,3,4]})"},
        BadText{"MissingHeight", R"({"x":1,"y":2,"width":300,)" + kFrame + "}"},
        BadText{"Fraction", R"({"x":1.5,"y":2,"width":300,"height":400,)" + kFrame + "}"},
        BadText{"Text", R"({"x":"1","y":2,"width":300,"height":400,)" + kFrame + "}"},
        BadText{"Bool", R"({"x":true,"y":2,"width":300,"height":400,)" + kFrame + "}"},
        BadText{"FarOff", R"({"x":40000,"y":2,"width":300,"height":400,)" + kFrame + "}"},
        BadText{"Huge", R"({"x":1,"y":2,"width":300,"height":99999999999,)" + kFrame + "}"},
        BadText{"ZeroWidth", R"({"x":1,"y":2,"width":0,"height":400,)" + kFrame + "}"},
        BadText{"NegativeHeight", R"({"x":1,"y":2,"width":300,"height":-4,)" + kFrame + "}"},
        BadText{
            "NegativeFrame",
            R"({"x":1,"y":2,"width":300,"height":400,"frame":{"top":-1,"left":1,"bottom":5,"right":1}})"},
        BadText{
            "HugeFrame",
            R"({"x":1,"y":2,"width":300,"height":400,"frame":{"top":900,"left":1,"bottom":5,"right":1}})"},
        // Well-formed but too long to be a window's place.
        BadText{"TooLong", R"({"x":1,"y":2,"width":300,"height":400,"pad":")" +
                               std::string(5000, 'a') + "\"," + kFrame + "}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
