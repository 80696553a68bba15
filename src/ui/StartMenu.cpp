/*
 * Keeps the key count in step between the label, the gauge, the HUD and the stored preference, and
 * runs the chest opening. Start loads the stored count, and set_keys is the single path that
 * writes it. OnChestClick grants the rotations, then Update takes the keys back through set_keys.
 */
#include "ui/StartMenu.h"

#include <charconv>
#include <climits>
#include <string>

#include "platform/Prefs.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"

namespace {
constexpr int kMinBonusRotations = 8;
constexpr int kMaxBonusRotationsExclusive = 15;
}  // namespace

int StartMenu::keys() const {
    if (!keysLeft) return 0;
    const std::string& text = keysLeft->text;
    const size_t slash = text.find('/');
    const char* first = text.data();
    const char* last = first + (slash == std::string::npos ? text.size() : slash);
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // The whole part before the slash must be digits: "37/100" gives 37, while "3x/100" or an
    // empty label gives 0.
    if (error != std::errc{} || end != last) {
        eng::Log::Info("keys label does not begin with a whole number: " + text);
        return 0;
    }
    return value;
}

void StartMenu::set_keys(int value) {
    GameUI* ui = GameManager::HasInstance() ? GameManager::GameUi() : nullptr;
    InGame* hud = ui ? ui->inGameUI.get() : nullptr;
    if (hud && hud->inGameKeys) hud->inGameKeys->text = std::to_string(value);
    if (keysLeft) keysLeft->text = std::to_string(value) + "/100";
    if (keysGauge) keysGauge->fillAmount = eng::Clamp01(value / static_cast<float>(kKeysPerChest));
    engine().prefs().SetInt("keys", value);
}

void StartMenu::Start() {
    set_keys(engine().prefs().GetInt("keys", 0, 0, INT_MAX));
}

void StartMenu::OnChestClick() {
    // A running opening ignores further clicks, so one payment cannot grant rotations twice.
    if (keys() < kKeysPerChest || _startCount) return;
    _startCount = true;
    const int rotations = engine().random().Range(kMinBonusRotations, kMaxBonusRotationsExclusive);
    if (bonusRotation) bonusRotation->text = "+" + std::to_string(rotations);
    GameManager::set_RotationsLeft(eng::SaturatingAdd(GameManager::RotationsLeft(), rotations));
    if (startBoxAnimator) startBoxAnimator->SetBool("isEnoughKeys", true);
}

void StartMenu::Update() {
    if (!_startCount) return;
    // With 130 keys, 100 frames bring the count to 30 and the next frame ends the opening.
    if (_tempCount >= kKeysPerChest) {
        _startCount = false;
        _tempCount = 0;
        if (startBoxAnimator) startBoxAnimator->SetBool("isEnoughKeys", false);
        return;
    }
    set_keys(eng::SaturatingAdd(keys(), -1));
    ++_tempCount;
}
