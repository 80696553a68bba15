/*
 * Clicks the assigned button on Back, and consumes Back even when it cannot.
 */
#include "ui/BackControl.h"

bool BackControl::OnCommand(eng::Command command) {
    if (command != eng::Command::Back) return false;
    if (button && button->interactable() && button->gameObject().activeInHierarchy())
        button->Click();
    return true;
}
