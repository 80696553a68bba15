#pragma once
#include <cstdint>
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

    bool operator==(const DrawItem&) const = default;
};

struct DrawList {
    std::vector<DrawItem> items;
    Color clearColor = Color::Rgb(24, 28, 48);
    // Raised by each build that changes what the list shows; a backend that drew this
    // revision of this list has nothing new to draw. 0: a list made by hand (always drawn).
    std::uint64_t revision = 0;
    void Clear() { items.clear(); }
    // Items whose object has this name (tests and screenshots look things up by name).
    std::vector<const DrawItem*> ByObject(const std::string& name) const;
};

// Rewrites `out` in place from the scene: each object's world placement is found once,
// from its parent's, and the revision rises only if an item differs from the last build.
void BuildDrawListFrom(const Engine& engine, DrawList& out);

}  // namespace eng
