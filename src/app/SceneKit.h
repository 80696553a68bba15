#pragma once
#include <functional>
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// Small helpers for laying out the scene: objects placed in their parent's lower-left
// based space, images, labels and buttons.
namespace app::kit {

// A part a builder made, by its path of names ("Card/Retry"). A wrong name is a fault of the
// scene: it fails with the path (eng::NotFound) instead of reaching through nothing.
eng::Object& Part(eng::Object& root, const std::string& path);
template <class T>
T& PartBehaviour(eng::Object& root, const std::string& path) {
    return eng::Found(Part(root, path).GetBehaviour<T>(),
                      path + " as " + eng::ReadableTypeName(typeid(T)));
}

// An object at `pos` (its pivot point, in the parent's local space) with a size.
eng::Object& Node(eng::Object& parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size,
                  eng::Vec2 pivot = {0.5f, 0.5f});
// An object stretched over its parent with margins (left, bottom, right, top), pivot at its
// lower-left corner, so children are placed from there.
eng::Object& Fill(eng::Object& parent, const std::string& name, float left = 0, float bottom = 0,
                  float right = 0, float top = 0);
// An object anchored to a point of the parent (0..1 on each axis), offset from it.
eng::Object& Anchored(eng::Object& parent, const std::string& name, eng::Vec2 anchor,
                      eng::Vec2 offset, eng::Vec2 size, eng::Vec2 pivot = {0.5f, 0.5f});

eng::Image& AddImage(eng::Object& o, const std::string& sprite, eng::Color color,
                     bool raycast = false);
eng::Label& AddLabel(eng::Object& o, const std::string& text, float size, eng::Color color,
                     eng::TextAlign align = eng::TextAlign::Center, bool bold = false);
// A label on a child object covering the parent.
eng::Label& TextChild(eng::Object& parent, const std::string& name, const std::string& text,
                      float size, eng::Color color, bool bold = false);
eng::Button& AddButton(eng::Object& o, const std::string& sprite, eng::Color color,
                       std::function<void()> onClick);

// How a card panel is proportioned: the card's height, its title's drop from the top edge and
// size, and its buttons' size and caption size.
struct CardLook {
    float height;
    float titleDrop;
    float titleSize;
    eng::Vec2 button;
    float buttonText;
};

// A shade over the whole parent that blocks what is behind, with a centred card ("Card")
// and its title ("Title").
eng::Object& CardPanel(eng::Object& parent, const std::string& name, const std::string& title,
                       const CardLook& look);
// A captioned button on a card panel's card, placed from the card's bottom edge; a width of
// 0 keeps the look's.
eng::Button& CardButton(eng::Object& panel, const std::string& name, const std::string& text,
                        eng::Vec2 offset, eng::Color color, std::function<void()> onClick,
                        const CardLook& look, float width = 0);

}  // namespace app::kit
