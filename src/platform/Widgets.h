#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Math.h"

namespace eng {

// Something the drawing shows for its object's rectangle.
class Graphic : public Behaviour {
  public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = false;  // takes pointer rays (see PointerInput)

    Graphic() : Behaviour(DrawRole::Graphic) {}

  protected:
    explicit Graphic(DrawRole role) : Behaviour(role) {}
};

enum class FillMethod { None, Horizontal, Vertical, Radial };

// A sprite stretched over the rectangle. Sprites are names the renderer knows how to draw.
class Image : public Graphic {
  public:
    std::string sprite = "rect";
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.0f;  // 0..1, for the filled methods
    bool preserveAspect = false;

    Image() : Graphic(DrawRole::Image) { raycastTarget = true; }
    explicit Image(std::string spriteName, Color c = {1, 1, 1, 1}) : Image() {
        sprite = std::move(spriteName);
        color = c;
    }
};

enum class TextAlign { Left, Center, Right };

class Label : public Graphic {
  public:
    std::string text;
    float fontSize = 48;
    TextAlign align = TextAlign::Center;
    bool bold = false;

    Label() : Graphic(DrawRole::Label) {}
    explicit Label(std::string t, float size = 48, Color c = {1, 1, 1, 1})
        : Graphic(DrawRole::Label), text(std::move(t)), fontSize(size) {
        color = c;
    }
};

// A value from 0 to 1 shown as a track, a filled part and a knob.
class Slider : public Graphic {
  public:
    std::string trackSprite = "slider_track";
    std::string fillSprite = "slider_fill";
    std::string knobSprite = "slider_knob";
    Color fillColor{1, 1, 1, 1};
    Color knobColor{1, 1, 1, 1};
    bool showKnob = true;
    std::vector<std::function<void(float)>> onValueChanged;

    Slider() : Graphic(DrawRole::Slider) {}

    float value() const { return value_; }
    void set_value(float v);

  private:
    float value_ = 0;
};

// Clicks on release over itself while interactable. Tints its object's image while pressed
// or not interactable.
class Button : public Behaviour {
  public:
    Button() : Behaviour(DrawRole::Button) {}
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> listener) { onClick.push_back(std::move(listener)); }
    bool interactable() const { return interactable_; }
    void set_interactable(bool value) { interactable_ = value; }
    bool pressed() const { return pressed_; }
    void Click();  // as if the player clicked it (only while interactable)

    unsigned pointerEvents() const override { return kPointerDown | kPointerUp; }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;

  private:
    bool interactable_ = true;
    bool pressed_ = false;
};

// A one-line text field. A press focuses it; the backend's typed text goes to the focused
// one (PointerInput::TypeText), up to maxLength characters; Enter submits it. While focused
// it shows a caret after the text.
class TextInput : public Graphic {
  public:
    std::string text;
    std::string placeholder;
    float fontSize = 40;
    TextAlign align = TextAlign::Center;
    std::size_t maxLength = 64;
    std::vector<std::function<void()>> onSubmit;
    bool focused() const;
    void Submit();

    TextInput() : Graphic(DrawRole::TextInput) { raycastTarget = true; }
    unsigned pointerEvents() const override { return kPointerDown | kPointerUp; }
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override {}
};

// Multiplies the alpha of its object's whole subtree; can also let pointer rays through.
class DisplayGroup : public Behaviour {
  public:
    DisplayGroup() : Behaviour(DrawRole::Group) {}
    // An object's first live group, as GetBehaviour finds it, without casting.
    static const DisplayGroup* Of(const Object& o);
    float alpha = 1.0f;
    bool blocksRaycasts = true;
};

// Named bool parameters that the drawing and the scene react to.
class Animator : public Behaviour {
  public:
    using Listener = std::function<void(const std::string& name, bool value)>;
    bool GetBool(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    void OnChange(Listener listener) { listeners_.push_back(std::move(listener)); }

  private:
    std::map<std::string, bool> params_;
    std::vector<Listener> listeners_;
};

// Makes a pressable object take presses over at least `least` (canvas units) around its
// middle, without changing how it looks: a smaller one gets an invisible child that takes the
// rays (a finger needs about 48 CSS pixels, 126 units on a 412-pixel-wide phone).
void EnsureTouchSize(Object& o, Vec2 least);
inline constexpr float kLeastTouchUnits = 132;

}  // namespace eng
