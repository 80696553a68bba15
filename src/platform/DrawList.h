#pragma once
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Widgets.h"

namespace eng {

class Engine;

// One thing to draw, in canvas units (origin at the lower-left corner, y up). Items come
// in drawing order: later items are drawn over earlier ones.
struct DrawItem {
    enum class Kind { Sprite, Text };
    Kind kind = Kind::Sprite;
    Vec2 center;
    Vec2 size;           // in canvas units, after scale
    float rotation = 0;  // degrees, counter-clockwise
    Color color;         // alpha already multiplied by the display groups above
    std::string sprite;  // Sprite
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;
    std::string text;    // Text
    float fontSize = 0;  // in canvas units, after scale
    TextAlign align = TextAlign::Center;
    bool bold = false;
    bool dimmed = false;  // a non-interactable or pressed button's image
    std::string objectName;
};

struct DrawList {
    std::vector<DrawItem> items;
    Color clearColor = Color::Rgb(24, 28, 48);
    void Clear() { items.clear(); }
    // Items whose object has this name (tests and screenshots look things up by name).
    std::vector<const DrawItem*> ByObject(const std::string& name) const;
};

void BuildDrawListFrom(const Engine& engine, DrawList& out);

}  // namespace eng
