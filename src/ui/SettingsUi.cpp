/*
 * Carries settings both ways between the switches and the game: enabling the panel copies the
 * present state into the sliders, and OnOff flips one slider and writes its new state back.
 */
#include "ui/SettingsUi.h"

#include "state/GameManager.h"
#include "ui/AudioManager.h"

void SettingsUi::OnEnable() {
    bool inRound = GameManager::HasInstance() && GameManager::GameStart();
    if (homeButton) homeButton->SetActive(inRound);
    if (rePlay) rePlay->SetActive(inRound);
    if (vibrationSwitch && GameManager::HasInstance())
        vibrationSwitch->set_value(GameManager::IsVibration() ? 0 : 1);
    if (colourAidSwitch && GameManager::HasInstance())
        colourAidSwitch->set_value(GameManager::ColourAid() ? 0 : 1);
    if (AudioManager* audio = AudioManager::instance.get(); audio && soundSwitch)
        soundSwitch->set_value(audio->soundOn() ? 0 : 1);
}

void SettingsUi::OnOff(eng::Slider& slider) {
    slider.set_value(slider.value() == 1 ? 0 : 1);
    // One handler serves three switches and tells them apart by object name, so renaming one in
    // the scene leaves its slider flipping without changing a setting.
    const std::string& name = slider.gameObject().name();
    if (name == "On/Off(Vibration)") {
        GameManager::set_IsVibration(slider.value() == 0);
    } else if (name == "On/Off(ColourAid)") {
        GameManager::set_ColourAid(slider.value() == 0);
    } else if (name == "On/Off(Sound)") {
        if (AudioManager* audio = AudioManager::instance.get())
            audio->SetSoundOn(slider.value() == 0);
    }
}
