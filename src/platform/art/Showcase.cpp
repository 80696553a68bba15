/*
 * Builds a tree of objects under one root: a cover and a backdrop, a title, blocks in seven hues,
 * a captioned grid of catalogue sprites and a slider. Each item goes through Place, which creates
 * it under its parent and sets its size and position, and then gets the behaviour that draws it.
 * The grid follows SpriteNames, so a sprite added to the catalogue appears without a change here.
 * Positions are fixed canvas units with y growing upwards, so a longer grid runs down towards the
 * slider.
 */
#include "platform/art/Showcase.h"

#include <string>

#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "platform/art/CanvasMapping.h"
#include "platform/art/SpriteArt.h"

namespace art {

namespace {

using eng::Color;
using eng::Vec2;

constexpr int kColumns = 5;
constexpr float kColumnWidth = 216;
// The pitch has to hold the sprite, raised by 18 above the cell's point, and its caption, 70 below
// it.
constexpr float kRowHeight = 178;
constexpr float kFirstRow = 1380;

eng::Object& Place(eng::Engine& engine, eng::Object& parent, const std::string& name, Vec2 at,
                   Vec2 size) {
    eng::Object& o = engine.CreateObject(name, &parent);
    o.SetSize(size);
    o.set_localPosition({at.x, at.y, 0});
    return o;
}

void AddLabel(eng::Engine& engine, eng::Object& parent, const std::string& text, Vec2 at,
              float size, Color colour, eng::TextAlign align = eng::TextAlign::Center,
              bool bold = false) {
    // The box is two columns wide, so a long sprite name has room past its own cell.
    eng::Object& o = Place(engine, parent, "label " + text, at, {kColumnWidth * 2, size * 1.4f});
    auto& label = o.AddBehaviour<eng::Label>(text, size, colour);
    label.align = align;
    label.bold = bold;
}

// How each sprite is shown: its size and colour in the grid.
void Describe(const std::string& name, Vec2& size, Color& colour) {
    // The tests below run in order and are not exclusive. "button", for one, takes its colour from
    // one test and its size from another; a name that none matches stays 120 x 120 and white.
    size = {120, 120};
    colour = {1, 1, 1, 1};
    if (name == "unit" || name == "unit_grey" || name == "unit_high")
        colour = Color::Rgb(255, 146, 48);
    if (name == "cell_hint" || name == "particle") colour = Color::Rgb(120, 220, 255);
    if (name == "button" || name == "button_round") colour = Color::Rgb(72, 196, 120);
    if (name == "ring" || name == "slider_fill") colour = Color::Rgb(110, 170, 255);
    if (name == "board" || name == "panel") size = {180, 120};
    if (name == "button" || name == "input") size = {190, 84};
    if (name.starts_with("slider_") && name != "slider_knob") size = {190, 36};
    if (name == "slider_knob") size = {64, 64};
    if (name.starts_with("switch_")) size = {150, 76};
}

void AddGrid(eng::Engine& engine, eng::Object& root) {
    int index = 0;
    for (const std::string& name : SpriteNames()) {
        // These two are full-canvas washes. They are skipped before the index moves on, so they
        // leave no hole in the grid.
        if (name == "backdrop" || name == "background") continue;
        // The integer division gives the row and the remainder the column. Index 7 is column 2 of
        // row 1: x = 216 * 2.5 = 540 and y = 1380 - 178 = 1202.
        Vec2 cell{kColumnWidth * (index % kColumns + 0.5f),
                  kFirstRow - kRowHeight * (index / kColumns)};
        Vec2 size;
        Color colour;
        Describe(name, size, colour);
        auto& image = Place(engine, root, name, cell + Vec2(0, 18), size)
                          .AddBehaviour<eng::Image>(name, colour);
        if (name == "ring") {
            // A partly filled ring shows the radial fill at work; the other sprites are drawn
            // whole.
            image.fillMethod = eng::FillMethod::Radial;
            image.fillAmount = 0.7f;
        }
        AddLabel(engine, root, name, cell + Vec2(0, -70), 26, Color::Rgb(170, 184, 224));
        ++index;
    }
}

// The three looks of a block in a row of hues, and a turned one.
void AddUnits(eng::Engine& engine, eng::Object& root) {
    const Color hues[] = {Color::Rgb(255, 92, 92),  Color::Rgb(255, 170, 48),
                          Color::Rgb(250, 222, 70), Color::Rgb(84, 214, 120),
                          Color::Rgb(70, 190, 250), Color::Rgb(150, 110, 255),
                          Color::Rgb(255, 110, 200)};
    const char* looks[] = {"unit", "unit_high", "unit_grey"};
    for (int i = 0; i < 7; ++i) {
        for (int k = 0; k < 3; ++k) {
            // The last block of a row lands at x = 150 + 6 * 110 = 810, which leaves the space at
            // x = 990 for the turned one. The three rows sit at y = 1742, 1636 and 1530, above the
            // grid.
            Vec2 at{150.0f + i * 110, 1742.0f - k * 106};
            Place(engine, root, std::string(looks[k]) + std::to_string(i), at, {104, 104})
                .AddBehaviour<eng::Image>(looks[k], hues[i]);
        }
    }
    eng::Object& turned = Place(engine, root, "unit turned", {990, 1640}, {104, 104});
    turned.set_localRotation(eng::Quat::AngleAxis(30, {0, 0, 1}));
    turned.AddBehaviour<eng::Image>("unit", hues[4]);
}

}  // namespace

void BuildShowcase(eng::Engine& engine) {
    eng::Object& root = engine.CreateObject("Showcase");
    // With the pivot in the corner and the position at zero, the children's coordinates can be
    // read as canvas coordinates.
    root.set_pivot({0, 0});
    root.SetSize({CanvasMapping::kCanvasWidth, CanvasMapping::kCanvasHeight});
    root.set_localPosition({0, 0, 0});
    // Covers the scene below, so only the showcase shows.
    Vec2 middle{CanvasMapping::kCanvasWidth / 2, CanvasMapping::kCanvasHeight / 2};
    Vec2 whole{CanvasMapping::kCanvasWidth, CanvasMapping::kCanvasHeight};
    Place(engine, root, "cover", middle, whole)
        .AddBehaviour<eng::Image>("rect", eng::DrawList().clearColor);
    Place(engine, root, "backdrop", middle, whole).AddBehaviour<eng::Image>("backdrop");
    AddLabel(engine, root, "Block Puzzle", {540, 1850}, 64, {1, 1, 1, 1}, eng::TextAlign::Center,
             true);
    AddUnits(engine, root);
    AddGrid(engine, root);
    eng::Object& slider = Place(engine, root, "slider", {540, 110}, {600, 36});
    auto& s = slider.AddBehaviour<eng::Slider>();
    s.color = {1, 1, 1, 1};
    s.fillColor = Color::Rgb(110, 170, 255);
    s.set_value(0.62f);
}

}  // namespace art
