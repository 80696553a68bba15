#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Widgets.h"

class StartMenu;
class InGame;
class EndGame;
class SettingsUi;
class NewScoreUi;
class CongratsUi;
class LeaderboardUi;

// The screen switcher: holds every panel, shows a screen or a notice, and answers the
// controls that concern the whole screen flow (play, rotate mode).
class GameUI : public eng::Behaviour {
  public:
    eng::Ref<StartMenu> startMenuUI;
    eng::Ref<InGame> inGameUI;
    eng::Ref<EndGame> endGameUI;
    eng::Ref<SettingsUi> settingsUi;
    eng::Ref<NewScoreUi> newScoreUi;
    eng::Ref<CongratsUi> congratsUi;
    eng::Ref<eng::Object> adBreakUi;
    eng::Ref<eng::Object> rateUi;
    eng::Ref<eng::Object> checkUi;
    eng::Ref<eng::Object> rewardUi;
    eng::Ref<eng::Object> connectionUi;
    eng::Ref<eng::Animator> rotationAnimator;
    eng::Ref<eng::Button> rotateButton;  // rotate mode on or off
    eng::Ref<eng::Image> PlayButtonLoading;
    bool canShowNewScore = false;
    eng::Ref<eng::Object> deBugPanel;
    // The leaderboard screen, opened over the start or the end screen; not a switched panel.
    eng::Ref<LeaderboardUi> leaderboardUi;

    void initUI();
    void ShowUi(const std::vector<eng::Object*>& panels);
    void ShowUi(const std::string& ui, const std::string& ui2, const std::string& ui3);
    void StartGame(bool start);
    void PauseGame(bool pause);
    void Rotation();
    void RateUi(bool b);
    void CheckUi(bool b);
    void AdbreakUI(bool b);
    void LoadingPlayButton();

    const std::vector<eng::Ref<eng::Object>>& uiElements() const { return uiElements_; }
    // The panel object of each screen behaviour.
    eng::Object* startPanel() const;
    eng::Object* inGamePanel() const;
    eng::Object* endPanel() const;
    eng::Object* settingsPanel() const;
    eng::Object* newScorePanel() const;
    eng::Object* congratsPanel() const;

    // Back with no panel in front (each answers it itself): during a round it opens the
    // settings, as the gear does.
    bool OnCommand(eng::Command command) override;

  protected:
    void Start() override;
    void LateUpdate() override;

  private:
    void BuildPanelList();
    void SetNamed(const std::string& name, bool shown);

    std::vector<eng::Ref<eng::Object>> uiElements_;
};
