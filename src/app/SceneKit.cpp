/*
 * Creates and places scene objects and puts images, labels and buttons on them. Node, Fill and
 * Anchored each make a child and differ in how it is placed; the Add functions put behaviours on
 * an object that already exists. CardPanel and CardButton combine these, and CardButton finds the
 * card again by name through Part.
 */
#include "app/SceneKit.h"

#include <algorithm>

#include "app/Style.h"

namespace app::kit {

// Goes down one name per turn. For "Card/Retry" the first turn takes characters 0 to 3 and sets
// start to 5; the second finds no slash, takes "Retry" and sets start to 11, past the length of
// 10, which ends the loop. An empty path still looks up one child, with an empty name, and does
// not return the root.
eng::Object& Part(eng::Object& root, const std::string& path) {
    eng::Object* at = &root;
    for (size_t start = 0; start <= path.size();) {
        // Without a further slash, find gives npos; the minimum turns that into the end of the
        // path.
        size_t slash = std::min(path.find('/', start), path.size());
        at = &eng::Found(at->FindChild(path.substr(start, slash - start)),
                         path + " under " + root.name());
        start = slash + 1;
    }
    return *at;
}

eng::Object& Node(eng::Object& parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size,
                  eng::Vec2 pivot) {
    eng::Object& o = parent.engine().CreateObject(name, &parent);
    o.set_pivot(pivot);
    o.SetSize(size);
    o.set_localPosition({pos.x, pos.y, 0});
    return o;
}

eng::Object& Fill(eng::Object& parent, const std::string& name, float left, float bottom,
                  float right, float top) {
    eng::Object& o = parent.engine().CreateObject(name, &parent);
    o.set_pivot({0, 0});
    // Right and top are inward margins, hence the minus signs. Negative margins let the child
    // reach past its parent: -8 on all sides makes it 16 units wider and higher.
    o.SetAnchors({0, 0}, {1, 1}, {left, bottom}, {-right, -top});
    return o;
}

eng::Object& Anchored(eng::Object& parent, const std::string& name, eng::Vec2 anchor,
                      eng::Vec2 offset, eng::Vec2 size, eng::Vec2 pivot) {
    eng::Object& o = parent.engine().CreateObject(name, &parent);
    o.set_pivot(pivot);
    // The offset says where the pivot goes, so the lower corner lies size * pivot before it.
    // Offset -90 with size 110 and pivot 0.5 gives -145 to -35.
    eng::Vec2 lo = offset - size * pivot;
    // Both anchors are the same point, so the size stays fixed when the parent is resized.
    o.SetAnchors(anchor, anchor, lo, lo + size);
    return o;
}

eng::Image& AddImage(eng::Object& o, const std::string& sprite, eng::Color color, bool raycast) {
    eng::Image& image = o.AddBehaviour<eng::Image>(sprite, color);
    image.raycastTarget = raycast;
    return image;
}

eng::Label& AddLabel(eng::Object& o, const std::string& text, float size, eng::Color color,
                     eng::TextAlign align, bool bold) {
    eng::Label& label = o.AddBehaviour<eng::Label>(text, size, color);
    label.align = align;
    label.bold = bold;
    return label;
}

eng::Label& TextChild(eng::Object& parent, const std::string& name, const std::string& text,
                      float size, eng::Color color, bool bold) {
    eng::Object& o = Fill(parent, name);
    return AddLabel(o, text, size, color, eng::TextAlign::Center, bold);
}

eng::Button& AddButton(eng::Object& o, const std::string& sprite, eng::Color color,
                       std::function<void()> onClick) {
    // The image takes raycasts so that the button's surface can be hit.
    AddImage(o, sprite, color, true);
    eng::Button& button = o.AddBehaviour<eng::Button>();
    // A null onClick leaves the button without a listener, to be bound later.
    if (onClick) button.AddListener(std::move(onClick));
    eng::EnsureTouchSize(o, {eng::kLeastTouchUnits, eng::kLeastTouchUnits});
    return button;
}

// Returns the shade, not the card. Contents belong under its "Card" child, which callers fetch
// with Part.
eng::Object& CardPanel(eng::Object& parent, const std::string& name, const std::string& title,
                       const CardLook& look) {
    eng::Object& panel = Fill(parent, name);
    AddImage(panel, "rect", style::kPanelDark, true);
    eng::Object& card = Anchored(panel, "Card", {0.5f, 0.5f}, {0, 0}, {860, look.height});
    AddImage(card, "panel", style::kPanel);
    AddLabel(Anchored(card, "Title", {0.5f, 1}, {0, -look.titleDrop}, {780, 100}), title,
             look.titleSize, style::kText, eng::TextAlign::Center, true);
    return panel;
}

// The panel must have a child named "Card", as CardPanel makes it; otherwise Part fails.
eng::Button& CardButton(eng::Object& panel, const std::string& name, const std::string& text,
                        eng::Vec2 offset, eng::Color color, std::function<void()> onClick,
                        const CardLook& look, float width) {
    eng::Object& card = Part(panel, "Card");
    eng::Vec2 size{width > 0 ? width : look.button.x, look.button.y};
    // The offset is that of the button's centre: 150 with a height of 130 covers 85 to 215 above
    // the card's bottom edge.
    eng::Object& o = Anchored(card, name, {0.5f, 0}, offset, size);
    eng::Button& button = AddButton(o, "button", color, std::move(onClick));
    TextChild(o, "Text", text, look.buttonText, style::kText, true);
    return button;
}

}  // namespace app::kit
