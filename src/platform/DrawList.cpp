#include "platform/DrawList.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"

namespace eng {

std::vector<const DrawItem*> DrawList::ByObject(const std::string& name) const {
    std::vector<const DrawItem*> out;
    for (const auto& item : items) {
        if (item.objectName == name) out.push_back(&item);
    }
    return out;
}

namespace {

struct Placement {
    Vec2 center;
    Vec2 size;
    float rotation;
    float scaleY;  // for text sizes
};

Placement Place(const Object& o) {
    Vec3 c[4];
    o.WorldCorners(c);
    Vec2 right = (c[1] - c[0]).xy();
    Vec2 up = (c[3] - c[0]).xy();
    Placement p;
    p.center = ((c[0] + c[2]) * 0.5f).xy();
    p.size = {right.Magnitude(), up.Magnitude()};
    p.rotation = std::atan2(right.y, right.x) * 180.0f / 3.14159265f;
    p.scaleY = std::fabs(o.lossyScale().y);
    return p;
}

Color WithAlpha(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

void AddSprite(DrawList& out, const Placement& p, const std::string& sprite, Color color,
               FillMethod method, float fill, const std::string& name, Vec2 offset = {},
               Vec2 size = {-1, -1}) {
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.center = p.center + offset;
    item.size = size.x < 0 ? p.size : size;
    item.rotation = p.rotation;
    item.color = color;
    item.sprite = sprite;
    item.fillMethod = method;
    item.fillAmount = fill;
    item.objectName = name;
    out.items.push_back(std::move(item));
}

void AddSlider(DrawList& out, const Placement& p, const Slider& s, float alpha,
               const std::string& name) {
    AddSprite(out, p, s.trackSprite, WithAlpha(s.color, alpha), FillMethod::None, 1, name);
    AddSprite(out, p, s.fillSprite, WithAlpha(s.fillColor, alpha), FillMethod::Horizontal,
              s.value(), name);
    if (s.showKnob) {
        float knob = p.size.y * 1.4f;
        float x = -p.size.x / 2 + p.size.x * s.value();
        AddSprite(out, p, s.knobSprite, WithAlpha(s.knobColor, alpha), FillMethod::None, 1, name,
                  {x, 0}, {knob, knob});
    }
}

void AddGraphics(const Object& o, float alpha, DrawList& out) {
    const Button* button = o.GetBehaviour<Button>();
    Placement p = Place(o);
    for (const auto& b : o.behaviours()) {
        if (!b->IsAlive() || !b->enabled()) continue;
        if (auto* slider = dynamic_cast<const Slider*>(b.get())) {
            AddSlider(out, p, *slider, alpha, o.name());
        } else if (auto* image = dynamic_cast<const Image*>(b.get())) {
            if (image->sprite.empty()) continue;
            AddSprite(out, p, image->sprite, WithAlpha(image->color, alpha), image->fillMethod,
                      image->fillAmount, o.name());
            if (button) out.items.back().dimmed = !button->interactable() || button->pressed();
        } else if (auto* label = dynamic_cast<const Label*>(b.get())) {
            DrawItem item;
            item.kind = DrawItem::Kind::Text;
            item.center = p.center;
            item.size = p.size;
            item.rotation = p.rotation;
            item.color = WithAlpha(label->color, alpha);
            item.text = label->text;
            item.fontSize = label->fontSize * p.scaleY;
            item.align = label->align;
            item.bold = label->bold;
            item.objectName = o.name();
            out.items.push_back(std::move(item));
        } else if (auto* input = dynamic_cast<const TextInput*>(b.get())) {
            AddSprite(out, p, "input", WithAlpha(input->color, alpha), FillMethod::None, 1,
                      o.name());
            DrawItem item;
            item.kind = DrawItem::Kind::Text;
            item.center = p.center;
            item.size = p.size;
            bool empty = input->text.empty();
            item.text = empty ? input->placeholder : input->text;
            item.color =
                WithAlpha(empty ? Color{0.5f, 0.5f, 0.55f, 1} : Color{0.1f, 0.1f, 0.15f, 1}, alpha);
            item.fontSize = input->fontSize * p.scaleY;
            item.objectName = o.name();
            out.items.push_back(std::move(item));
        }
    }
}

void Walk(const Object& o, float alpha, DrawList& out) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (auto* group = o.GetBehaviour<DisplayGroup>()) alpha *= group->alpha;
    if (alpha <= 0.001f) return;
    AddGraphics(o, alpha, out);
    for (int i = 0; i < o.childCount(); ++i) Walk(*o.child(i), alpha, out);
}

}  // namespace

void BuildDrawListFrom(const Engine& engine, DrawList& out) {
    out.Clear();
    for (Object* r : engine.roots()) Walk(*r, 1.0f, out);
}

}  // namespace eng
