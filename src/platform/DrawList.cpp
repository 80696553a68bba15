/*
 * Turns the object tree into a flat list of sprites and texts in drawing order. Walk() goes down
 * from each root, passing on the parent's world frame and the alpha gathered so far; AddGraphics()
 * flattens an object's frame into a 2D placement and emits items for its behaviours. The items go
 * through one Writer, which overwrites the previous build's slots and notes whether anything
 * differed. Its Finish() must come after the last item, since it cuts off leftover slots and
 * raises the revision.
 */
#include "platform/DrawList.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"

namespace eng {

// The pointers lead into `items`, so they hold only until the list is next built, cleared or
// resized. One object can give several items: a slider with a knob gives three.
std::vector<const DrawItem*> DrawList::ByObject(const std::string& name) const {
    std::vector<const DrawItem*> out;
    for (const auto& item : items) {
        if (item.objectName == name) out.push_back(&item);
    }
    return out;
}

namespace {

// An object's world placement: world point = linear * local point + translation. Found from
// the parent's placement and the object's own transform, once per object per build.
struct WorldFrame {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t;
    Vec3 lossyScale = Vec3::One();
    Rect rect;  // the object's own rectangle, local

    // Leaves the translation out: right for directions and axes, while points need Apply().
    Vec3 Linear(Vec3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
    Vec3 Apply(Vec3 p) const { return Linear(p) + t; }
};

// `parent` is null for a root, which is then laid out against a default Rect. The parent's frame
// must be complete first, as its rectangle decides this object's size and position.
WorldFrame FrameOf(const Object& o, const WorldFrame* parent) {
    WorldFrame f;
    const Rect parentRect = parent ? parent->rect : Rect{};
    const Vec2 size = o.SizeIn(parentRect);
    // The local origin sits at the pivot: a size of 100 by 40 with pivot (0.5, 0.5) gives a
    // rectangle from (-50, -20).
    f.rect = {-o.pivot().x * size.x, -o.pivot().y * size.y, size.x, size.y};
    // The local map: rotate(scale(p)) + local position, as a matrix.
    const Quat q = o.localRotation();
    const Vec3 s = o.localScale();
    const bool turned = !(q == Quat::Identity());  // most objects are not: no rotating then
    // Each column is where a local unit axis lands after scaling, then rotation; in the other
    // order an uneven scale would skew a turned object.
    const Vec3 columns[3] = {turned ? q.Rotate({s.x, 0, 0}) : Vec3{s.x, 0, 0},
                             turned ? q.Rotate({0, s.y, 0}) : Vec3{0, s.y, 0},
                             turned ? q.Rotate({0, 0, s.z}) : Vec3{0, 0, s.z}};
    const Vec3 position = o.LocalPositionIn(parentRect);
    if (!parent) {
        for (int c = 0; c < 3; ++c) {
            f.m[0][c] = columns[c].x;
            f.m[1][c] = columns[c].y;
            f.m[2][c] = columns[c].z;
        }
        f.t = position;
        f.lossyScale = s;
        return f;
    }
    for (int c = 0; c < 3; ++c) {
        // Sending each column through the parent's linear part gives the matrix product parent *
        // local. The translation must not enter here; it is applied to the position alone, below.
        const Vec3 col = parent->Linear(columns[c]);
        f.m[0][c] = col.x;
        f.m[1][c] = col.y;
        f.m[2][c] = col.z;
    }
    f.t = parent->Apply(position);
    // The product of the scales from the root down, without regard to rotation; Place() takes its
    // y for text sizes.
    f.lossyScale = parent->lossyScale * s;
    return f;
}

struct Placement {
    Vec2 center;
    Vec2 size;
    float rotation;
    float scaleY;  // for text sizes
};

// Measures the transformed corners, counter-clockwise from the lower left, and drops z. A 100 by
// 40 rectangle at scale 2 gives 200 by 80; turned by 90 degrees, its bottom edge points along (0,
// 200) and atan2 gives 90.
Placement Place(const WorldFrame& f) {
    const Rect& r = f.rect;
    Vec3 c0 = f.Apply({r.x, r.y, 0});
    Vec3 c1 = f.Apply({r.x + r.width, r.y, 0});
    Vec3 c2 = f.Apply({r.x + r.width, r.y + r.height, 0});
    Vec3 c3 = f.Apply({r.x, r.y + r.height, 0});
    Vec2 right = (c1 - c0).xy();
    Vec2 up = (c3 - c0).xy();
    Placement p;
    p.center = ((c0 + c2) * 0.5f).xy();
    p.size = {right.Magnitude(), up.Magnitude()};
    p.rotation = std::atan2(right.y, right.x) * 180.0f / 3.14159265f;
    p.scaleY = std::fabs(f.lossyScale.y);
    return p;
}

// Works on a copy, so the behaviour's own colour stays as it was and alpha does not build up from
// one build to the next.
Color WithAlpha(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// Writes the list's items in place, over those of the previous build, noting any change.
class Writer {
  public:
    explicit Writer(DrawList& out) : out_(out) {}

    // The reference holds only until the following call, since growing the vector may move its
    // items. A reused slot still has the old values, and comparing against them is how a change is
    // found.
    DrawItem& Next() {
        if (count_ == out_.items.size()) {
            out_.items.emplace_back();
            changed_ = true;
        }
        return out_.items[count_++];
    }
    template <class T, class V>
    void Set(T& field, const V& value) {
        if (field == value) return;
        field = value;
        changed_ = true;
    }
    void Finish() {
        if (count_ != out_.items.size()) {
            out_.items.resize(count_);
            changed_ = true;
        }
        // The first build raises the revision even for an empty scene, because 0 is kept for lists
        // made by hand.
        if (changed_ || out_.revision == 0) ++out_.revision;
    }

    // A negative size.x means the placement's own size. A slot may have held either kind before,
    // so Sprite() and Text() both set every field of DrawItem; a new field needs setting in both,
    // or it would keep a stale value.
    void Sprite(const Placement& p, const std::string& sprite, Color color, FillMethod method,
                float fill, const std::string& name, bool dimmed = false, Vec2 offset = {},
                Vec2 size = {-1, -1}) {
        DrawItem& item = Next();
        Set(item.kind, DrawItem::Kind::Sprite);
        Set(item.center, p.center + offset);
        Set(item.size, size.x < 0 ? p.size : size);
        Set(item.rotation, p.rotation);
        Set(item.color, color);
        Set(item.sprite, sprite);
        Set(item.fillMethod, method);
        Set(item.fillAmount, fill);
        ClearText(item);
        Set(item.dimmed, dimmed);
        Set(item.objectName, name);
    }

    void Text(const Placement& p, const std::string& text, Color color, float fontSize,
              TextAlign align, bool bold, const std::string& name) {
        DrawItem& item = Next();
        Set(item.kind, DrawItem::Kind::Text);
        Set(item.center, p.center);
        Set(item.size, p.size);
        Set(item.rotation, p.rotation);
        Set(item.color, color);
        if (!item.sprite.empty()) Set(item.sprite, std::string());
        Set(item.fillMethod, FillMethod::None);
        Set(item.fillAmount, 1.0f);
        Set(item.text, text);
        Set(item.fontSize, fontSize);
        Set(item.align, align);
        Set(item.bold, bold);
        Set(item.dimmed, false);
        Set(item.objectName, name);
    }

  private:
    void ClearText(DrawItem& item) {
        if (!item.text.empty()) Set(item.text, std::string());
        Set(item.fontSize, 0.0f);
        Set(item.align, TextAlign::Center);
        Set(item.bold, false);
    }

    DrawList& out_;
    // Slots written in this build; those from here on still hold the previous build's items.
    size_t count_ = 0;
    bool changed_ = false;
};

// Track, fill and knob are emitted in this order so that each is drawn over the one before.
void AddSlider(Writer& w, const Placement& p, const Slider& s, float alpha,
               const std::string& name) {
    w.Sprite(p, s.trackSprite, WithAlpha(s.color, alpha), FillMethod::None, 1, name);
    w.Sprite(p, s.fillSprite, WithAlpha(s.fillColor, alpha), FillMethod::Horizontal, s.value(),
             name);
    if (s.showKnob) {
        float knob = p.size.y * 1.4f;
        // Offset from the centre: with a width of 200 and a value of 0.25, x is -50. At a height
        // of 20 the knob is 28 across.
        float x = -p.size.x / 2 + p.size.x * s.value();
        w.Sprite(p, s.knobSprite, WithAlpha(s.knobColor, alpha), FillMethod::None, 1, name, false,
                 {x, 0}, {knob, knob});
    }
}

// The text (or the placeholder), level, kept off the field's rounded ends when it is not
// centred; a focused field shows its caret after the text.
void AddTextInput(Writer& w, const Placement& p, const TextInput& input, float alpha,
                  const std::string& name) {
    w.Sprite(p, "input", WithAlpha(input.color, alpha), FillMethod::None, 1, name);
    const bool focused = input.focused();
    // A focused field never shows the placeholder: with no text it shows just the caret.
    const bool empty = input.text.empty() && !focused;
    Color color = empty ? Color{0.5f, 0.5f, 0.55f, 1} : Color{0.1f, 0.1f, 0.15f, 1};
    Placement inside = p;
    inside.rotation = 0;
    // The centre stays put, so half a font size comes off each side: a width of 300 with size 40
    // text at scale 1 leaves 260. A narrow field stops at 0 rather than going negative.
    if (input.align != TextAlign::Center)
        inside.size.x = std::max(0.0f, p.size.x - input.fontSize * p.scaleY);
    w.Text(inside,
           empty     ? input.placeholder
           : focused ? input.text + "|"
                     : input.text,
           WithAlpha(color, alpha), input.fontSize * p.scaleY, input.align, false, name);
}

// Takes two passes: the first finds the button, which may come after the image it dims, and
// whether anything draws at all. The casts rely on drawRole() matching the behaviour's class.
void AddGraphics(const Object& o, const WorldFrame& frame, float alpha, Writer& w) {
    using Role = Behaviour::DrawRole;
    const Button* button = nullptr;
    bool any = false;
    for (const auto& b : o.behaviours()) {
        if (!b->IsAlive()) continue;
        Role role = b->drawRole();
        if (role == Role::Button && !button) button = static_cast<const Button*>(b.get());
        any = any ||
              (b->enabled() && role != Role::None && role != Role::Button && role != Role::Group);
    }
    // Objects that only group others stop here, before the cost of Place().
    if (!any) return;
    const Placement p = Place(frame);
    const std::string& name = o.name();
    for (const auto& b : o.behaviours()) {
        if (!b->IsAlive() || !b->enabled()) continue;
        switch (b->drawRole()) {
            case Role::Slider:
                AddSlider(w, p, static_cast<const Slider&>(*b), alpha, name);
                break;
            case Role::Image: {
                const auto& image = static_cast<const Image&>(*b);
                // Leaves the switch only; the object's other behaviours are still drawn.
                if (image.sprite.empty()) break;
                bool dimmed = button && (!button->interactable() || button->pressed());
                w.Sprite(p, image.sprite, WithAlpha(image.color, alpha), image.fillMethod,
                         image.fillAmount, name, dimmed);
                break;
            }
            case Role::Label: {
                const auto& label = static_cast<const Label&>(*b);
                w.Text(p, label.text, WithAlpha(label.color, alpha), label.fontSize * p.scaleY,
                       label.align, label.bold, name);
                break;
            }
            case Role::TextInput:
                AddTextInput(w, p, static_cast<const TextInput&>(*b), alpha, name);
                break;
            default:
                break;
        }
    }
}

// Depth first, parent before children, so children are drawn over their parent and later siblings
// over earlier ones. An inactive or destroyed object hides its whole subtree.
void Walk(const Object& o, const WorldFrame* parent, float alpha, Writer& w) {
    if (!o.activeSelf() || o.destroyed()) return;
    // Nested groups multiply: 0.5 inside 0.5 draws at 0.25.
    if (const DisplayGroup* group = DisplayGroup::Of(o)) alpha *= group->alpha;
    // Skips the whole subtree before any placement is worked out, since alpha below here comes
    // from multiplying this one.
    if (alpha <= 0.001f) return;
    const WorldFrame frame = FrameOf(o, parent);
    AddGraphics(o, frame, alpha, w);
    // The children borrow `frame` from this call's stack, which lasts until the loop ends.
    for (int i = 0; i < o.childCount(); ++i) Walk(*o.child(i), &frame, alpha, w);
}

}  // namespace

void BuildDrawListFrom(const Engine& engine, DrawList& out) {
    Writer writer(out);
    for (Object* r : engine.roots()) Walk(*r, nullptr, 1.0f, writer);
    writer.Finish();
}

}  // namespace eng
