/*
 * Switches the game's panels. Start collects them into uiElements_, and ShowUi and SetNamed then
 * work on that list, by object or by object name; a panel outside it, such as the leaderboard, is
 * not hidden by them. The round's state lives in GameManager, which the play, pause and rotate
 * handlers write. LateUpdate waits for the score to equal the best and shows the record panel, and
 * OnCommand opens the settings on Back.
 */
#include "ui/GameUI.h"

#include <algorithm>

#include "platform/Tween.h"
#include "state/GameManager.h"
#include "ui/CongratsUi.h"
#include "ui/EndGame.h"
#include "ui/InGame.h"
#include "ui/NewScoreUi.h"
#include "ui/SettingsUi.h"
#include "ui/StartMenu.h"

namespace {
template <class T>
eng::Object* PanelOf(const eng::Ref<T>& screen) {
    return screen ? &screen->gameObject() : nullptr;
}
}  // namespace

eng::Object* GameUI::startPanel() const {
    return PanelOf(startMenuUI);
}
eng::Object* GameUI::inGamePanel() const {
    return PanelOf(inGameUI);
}
eng::Object* GameUI::endPanel() const {
    return PanelOf(endGameUI);
}
eng::Object* GameUI::settingsPanel() const {
    return PanelOf(settingsUi);
}
eng::Object* GameUI::newScorePanel() const {
    return PanelOf(newScoreUi);
}
eng::Object* GameUI::congratsPanel() const {
    return PanelOf(congratsUi);
}

void GameUI::Start() {
    BuildPanelList();
    LoadingPlayButton();
}

// An unset panel still gets an entry, a null one, which is why the loops over the list test the
// object first.
void GameUI::BuildPanelList() {
    uiElements_.clear();
    for (eng::Object* panel : {startPanel(), inGamePanel(), endPanel(), settingsPanel(),
                               newScorePanel(), congratsPanel(), adBreakUi.get(), rateUi.get(),
                               checkUi.get(), rewardUi.get(), connectionUi.get()}) {
        uiElements_.emplace_back(panel);
    }
}

// Hides first, then shows; a panel that stays on is not switched off in between. One passed in
// from outside the list is shown, but a later call will not hide it.
void GameUI::ShowUi(const std::vector<eng::Object*>& panels) {
    for (auto& element : uiElements_) {
        eng::Object* o = element.get();
        if (o && std::find(panels.begin(), panels.end(), o) == panels.end()) o->SetActive(false);
    }
    for (eng::Object* o : panels) {
        if (o) o->SetActive(true);
    }
}

void GameUI::ShowUi(const std::string& ui, const std::string& ui2, const std::string& ui3) {
    for (auto& element : uiElements_) {
        eng::Object* o = element.get();
        if (!o) continue;
        const std::string& n = o->name();
        o->SetActive(n == ui || n == ui2 || n == ui3);
    }
}

void GameUI::initUI() {
    ShowUi({startPanel()});
    // Before Start has filled the list ShowUi hides nothing, so the settings panel is switched off
    // by itself.
    if (eng::Object* settings = settingsPanel()) settings->SetActive(false);
}

void GameUI::StartGame(bool start) {
    if (startMenuUI && startMenuUI->_startCount) return;
    GameManager::set_GameStart(start);
    if (start) ShowUi({inGamePanel()});
}

void GameUI::PauseGame(bool /*pause*/) {
    GameManager::set_GamePause(false);
}

void GameUI::Rotation() {
    GameManager::set_ShapRotate(!GameManager::ShapRotate());
    if (rotationAnimator) rotationAnimator->SetBool("isClicked", GameManager::ShapRotate());
}

// Matches the name of the scene object, not the field that refers to it: an object with another
// name is not reached.
void GameUI::SetNamed(const std::string& name, bool shown) {
    for (auto& element : uiElements_) {
        if (eng::Object* o = element.get(); o && o->name() == name) o->SetActive(shown);
    }
}

void GameUI::RateUi(bool b) {
    SetNamed("rateUi", b);
}
void GameUI::CheckUi(bool b) {
    SetNamed("checkUi", b);
}
void GameUI::AdbreakUI(bool b) {
    SetNamed("adBreakUi", b);
}

namespace {
constexpr float kLongestWaitAfterRing = 6.0f;  // seconds
}  // namespace

void GameUI::LoadingPlayButton() {
    if (!PlayButtonLoading) return;
    // A second call starts the ring over; without the stop, an earlier fill could go on writing
    // fillAmount beside the new one.
    engine().tweens().StopAll(*PlayButtonLoading);
    PlayButtonLoading->gameObject().SetActive(true);
    PlayButtonLoading->fillAmount = 0;
    // Then on to full over the rest of the longest wait (a silent server: about 10 s in all),
    // so that the ring is still moving while the player waits and closes as play unlocks.
    engine().tweens().FillAmount(*PlayButtonLoading, 0.75f, 5.0f, eng::Ease::Default,
                                 [ring = PlayButtonLoading, tweens = &engine().tweens()] {
                                     // Runs when the first fill ends, 5 seconds on; the ring may
                                     // be gone by then.
                                     if (ring)
                                         tweens->FillAmount(*ring, 1.0f, kLongestWaitAfterRing,
                                                            eng::Ease::Linear);
                                 });
}

// InGame::ShowBest raises the best score along with the score, so the two are equal once a round
// has reached the record. Clearing the flag shows the panel once; it has to be set again for
// another.
void GameUI::LateUpdate() {
    if (!canShowNewScore || GameManager::Score() != GameManager::BestScore()) return;
    ShowUi({newScorePanel(), inGamePanel()});
    if (newScoreUi && newScoreUi->newScore)
        newScoreUi->newScore->text = std::to_string(GameManager::BestScore());
    canShowNewScore = false;
}

bool GameUI::OnCommand(eng::Command command) {
    if (command != eng::Command::Back) return false;
    if (!GameManager::HasInstance() || !GameManager::GameStart() || GameManager::gameEnded)
        return false;
    eng::Object* settings = settingsPanel();
    if (!settings || settings->activeSelf()) return false;
    settings->SetActive(true);
    return true;
}
