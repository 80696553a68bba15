#pragma once
#include "platform/Engine.h"
#include "platform/Widgets.h"

// The settings' name field: the name other players see on the boards. It shows the name the
// player chose, or the default one ("Player 4821") greyed until one is chosen. Enter, or
// leaving the field, confirms what was typed: a valid name is kept (and goes to the server),
// an invalid one is not, and the line beside the field says why (after Enter the field keeps
// the text to be mended; left, it shows the kept name again). Back while typing leaves the
// field as it was.
class NameField : public eng::Behaviour {
  public:
    eng::Ref<eng::TextInput> field;
    eng::Ref<eng::Label> message;
    eng::Color hintColor, keptColor, faultColor;

    static constexpr const char* kHint = "Shown to other players on the leaderboards";

    bool OnCommand(eng::Command command) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void ShowKept();
    // True when the text is kept (or is the name already); else the message says why.
    bool Confirm();
    void Say(const std::string& text, eng::Color color);

    bool editing_ = false;
};
