#include "ui/NameField.h"

#include "platform/Input.h"
#include "platform/services/BoardAnswers.h"
#include "services/OnlineLeaderBoard.h"

using eng::services::BoardAnswers;

namespace {

VerifiedRounds* Rounds() {
    OnlineLeaderBoard* board = OnlineLeaderBoard::Instance.get();
    return board ? &board->rounds() : nullptr;
}

const char* FaultText(BoardAnswers::NameFault fault) {
    switch (fault) {
        case BoardAnswers::NameFault::Characters:
            return "Not kept: only letters A-Z, digits, spaces, - and _";
        case BoardAnswers::NameFault::Length:
            return "Not kept: a name has 3 to 16 characters";
        case BoardAnswers::NameFault::EdgeSpace:
            return "Not kept: no space at the start or the end";
        case BoardAnswers::NameFault::None:
            break;
    }
    return "";
}

}  // namespace

void NameField::OnEnable() {
    editing_ = false;
    ShowKept();
    Say(kHint, hintColor);
    if (!field) return;
    eng::Ref<NameField> self(this);
    field->onSubmit.clear();
    field->onSubmit.push_back([self] {
        if (!self || !self->Confirm()) return;
        self->editing_ = false;  // confirmed: leaving the field now is no second confirmation
        self->engine().input().Focus(nullptr);
    });
}

// A chosen name is the field's text; the default one is only its placeholder, so that typing
// starts from nothing.
void NameField::ShowKept() {
    VerifiedRounds* rounds = Rounds();
    if (!field || !rounds) return;
    field->text = rounds->NameChosen() ? rounds->Name() : "";
    field->placeholder = rounds->NameChosen() ? "" : rounds->Name();
}

void NameField::Say(const std::string& text, eng::Color color) {
    if (!message) return;
    message->text = text;
    message->color = color;
}

bool NameField::Confirm() {
    VerifiedRounds* rounds = Rounds();
    if (!field || !rounds) return false;
    const std::string typed = field->text;
    if (typed.empty() || (rounds->NameChosen() && typed == rounds->Name())) {
        ShowKept();
        Say(kHint, hintColor);
        return true;
    }
    const BoardAnswers::NameFault fault = BoardAnswers::FaultOf(typed);
    if (fault != BoardAnswers::NameFault::None || !rounds->SetName(typed)) {
        Say(FaultText(fault), faultColor);
        return false;
    }
    ShowKept();
    Say("Kept: the boards show you as " + typed, keptColor);
    return true;
}

// A panel closed while its field was being typed into: what was typed counts as confirmed.
void NameField::OnDisable() {
    if (editing_) Confirm();
    editing_ = false;
}

// Leaving the field, however it is left (a press elsewhere, the panel closed), confirms it.
void NameField::Update() {
    const bool focused = field && field->focused();
    if (focused && !editing_) Say(kHint, hintColor);
    if (editing_ && !focused && !Confirm()) ShowKept();
    editing_ = focused;
}

bool NameField::OnCommand(eng::Command command) {
    if (command != eng::Command::Back || !field || !field->focused()) return false;
    editing_ = false;
    engine().input().Focus(nullptr);
    ShowKept();
    Say(kHint, hintColor);
    return true;
}
