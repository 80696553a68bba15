#include "ui/SettingsUi.h"

#include "state/GameManager.h"

void SettingsUi::OnEnable() {
    bool inRound = GameManager::HasInstance() && GameManager::GameStart();
    if (homeButton) homeButton->SetActive(inRound);
    if (rePlay) rePlay->SetActive(inRound);
}

void SettingsUi::OnOff(eng::Slider& slider) {
    slider.set_value(slider.value() == 1 ? 0 : 1);
    if (slider.gameObject().name() == "On/Off(Vibration)")
        GameManager::set_IsVibration(slider.value() == 0);
}
