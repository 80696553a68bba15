#pragma once
#include "board/UnitColour.h"
#include "platform/Math.h"
#include "rules/Catalogue.h"

// The game's palette and a few shared sizes: a calm night-blue board with bright blocks.
namespace app::style {

using eng::Color;

constexpr Color kBackground = Color::Rgb(26, 32, 58);
constexpr Color kBoard = Color::Rgb(36, 44, 78);
constexpr Color kCell = Color::Rgb(5, 7, 23);               // over a light cell sprite
constexpr Color kCellSelected = Color::Rgb(110, 132, 205);  // a drop preview, clear beside units
constexpr Color kHint = Color::Rgb(255, 236, 140, 0.55f);
constexpr Color kPanel = Color::Rgb(44, 54, 92);
constexpr Color kPanelDark = Color::Rgb(20, 24, 44, 0.92f);
constexpr Color kText = Color::Rgb(240, 244, 255);
constexpr Color kTextDim = Color::Rgb(160, 172, 210);
constexpr Color kAccent = Color::Rgb(255, 196, 64);
constexpr Color kButton = Color::Rgb(76, 196, 120);
constexpr Color kButtonBlue = Color::Rgb(72, 140, 240);
constexpr Color kButtonRed = Color::Rgb(236, 96, 96);
constexpr Color kGaugeTrack = Color::Rgb(24, 30, 54);
constexpr Color kGaugeFill = Color::Rgb(255, 196, 64);
constexpr Color kInvisible = Color::Rgb(0, 0, 0, 0);

// The colour of the catalogue's piece `key`: the round's rules deal pieces with it.
inline Color PieceColor(int key) {
    return UnitColour::Of(rules::Catalogue::Standard()[key].colour);
}

constexpr float kCanvasWidth = 1080;
constexpr float kCanvasHeight = 1920;

}  // namespace app::style
