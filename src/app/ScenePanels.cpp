#include <string>

#include "ads/ADManager.h"
#include "app/Scene.h"
#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "services/OnlineLeaderBoard.h"
#include "state/GameManager.h"
#include "state/SaveManager.h"
#include "ui/AudioManager.h"
#include "ui/CongratsUi.h"
#include "ui/EndGame.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"
#include "ui/NewScoreUi.h"
#include "ui/SettingsUi.h"
#include "ui/StartMenu.h"
#include "ui/ZoomButton.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

eng::Object& Dialog(eng::Object& canvas, const std::string& name, const std::string& title,
                    float height = 700) {
    eng::Object& panel = Fill(canvas, name);
    AddImage(panel, "rect", s::kPanelDark, true);  // blocks the screen behind
    eng::Object& card = Anchored(panel, "Card", {0.5f, 0.5f}, {0, 0}, {860, height});
    AddImage(card, "panel", s::kPanel);
    eng::Object& heading = Anchored(card, "Title", {0.5f, 1}, {0, -90}, {780, 100});
    AddLabel(heading, title, 68, s::kText, eng::TextAlign::Center, true);
    return panel;
}

eng::Button& DialogButton(eng::Object& panel, const std::string& name, const std::string& text,
                          eng::Vec2 offset, eng::Color color, std::function<void()> onClick) {
    eng::Object& card = *panel.FindChild("Card");
    eng::Object& o = Anchored(card, name, {0.5f, 0}, offset, {480, 130});
    eng::Button& button = AddButton(o, "button", color, std::move(onClick));
    TextChild(o, "Text", text, 56, s::kText, true);
    return button;
}

}  // namespace

void BuildStartPanel(eng::Engine& engine, SceneRefs& refs) {
    (void)engine;
    eng::Object& panel = Fill(*refs.canvas, "StartMenu");
    AddImage(panel, "background", s::kBackground, true);
    StartMenu& menu = panel.AddBehaviour<StartMenu>();
    AddLabel(Anchored(panel, "Title", {0.5f, 1}, {0, -330}, {1000, 200}), "BLOCK PUZZLE", 120, s::kText,
             eng::TextAlign::Center, true);
    // The keys chest: 100 keys open it for bonus rotations.
    eng::Object& chest = Anchored(panel, "KeysChest", {0.5f, 0.5f}, {0, 250}, {260, 260});
    AddButton(chest, "chest", eng::Color{1, 1, 1, 1}, [&menu] { menu.OnChestClick(); });
    menu.startBoxAnimator = eng::Ref<eng::Animator>(chest.AddBehaviour<eng::Animator>());
    eng::Object& gauge = Anchored(panel, "KeysGauge", {0.5f, 0.5f}, {0, 70}, {520, 44});
    AddImage(gauge, "slider_track", s::kGaugeTrack);
    eng::Object& fill = Fill(gauge, "Fill");
    eng::Image& fillImage = AddImage(fill, "slider_fill", s::kGaugeFill);
    fillImage.fillMethod = eng::FillMethod::Horizontal;
    fillImage.fillAmount = 0;
    menu.keysGauge = eng::Ref<eng::Image>(fillImage);
    menu.keysLeft = eng::Ref<eng::Label>(TextChild(gauge, "Count", "0/100", 36, s::kText, true));
    eng::Object& bonus = Anchored(panel, "BonusRotation", {0.5f, 0.5f}, {180, 380}, {240, 100});
    menu.bonusRotation = eng::Ref<eng::Label>(AddLabel(bonus, "", 70, s::kAccent, eng::TextAlign::Center, true));
    // The play button, locked with its loading ring until the online score is known.
    eng::Object& play = Anchored(panel, "PlayButton", {0.5f, 0.5f}, {0, -260}, {300, 300});
    eng::Button& playButton = AddButton(play, "button_round", s::kButton, [&ui = *refs.ui] { ui.StartGame(true); });
    playButton.set_interactable(false);
    AddImage(Node(play, "Icon", {12, 0}, {130, 130}), "play", s::kText);
    eng::Object& ring = Node(play, "Loading", {0, 0}, {340, 340});
    eng::Image& ringImage = AddImage(ring, "ring", s::kAccent);
    ringImage.fillMethod = eng::FillMethod::Radial;
    ringImage.fillAmount = 0;
    refs.ui->PlayButtonLoading = eng::Ref<eng::Image>(ringImage);
    refs.ui->startMenuUI = eng::Ref<StartMenu>(menu);
    refs.startButton = &playButton;
}

void BuildEndPanel(eng::Engine& engine, SceneRefs& refs) {
    (void)engine;
    eng::Object& panel = Dialog(*refs.canvas, "EndGame", "GAME OVER", 1100);
    EndGame& end = panel.AddBehaviour<EndGame>();
    eng::Object& card = *panel.FindChild("Card");
    AddLabel(Anchored(card, "ScoreCaption", {0.5f, 1}, {0, -200}, {700, 70}), "SCORE", 48, s::kTextDim);
    end.finalScore = eng::Ref<eng::Label>(
        AddLabel(Anchored(card, "FinalScore", {0.5f, 1}, {0, -310}, {700, 150}), "0", 130, s::kText,
                 eng::TextAlign::Center, true));
    eng::Object& gauge = Anchored(card, "EndGauge", {0.5f, 1}, {40, -480}, {560, 44});
    eng::Slider& slider = gauge.AddBehaviour<eng::Slider>();
    slider.color = s::kGaugeTrack;
    slider.fillColor = s::kGaugeFill;
    slider.showKnob = false;
    end.endGauge = eng::Ref<eng::Slider>(slider);
    eng::Object& icon = Anchored(card, "RewardIcon", {0.5f, 1}, {-320, -480}, {110, 110});
    end.image = eng::Ref<eng::Image>(AddImage(icon, "chest", eng::Color{1, 1, 1, 1}));
    end.boxSprite = "chest";
    end.trophySprite = "trophy";
    end.nextReward = eng::Ref<eng::Label>(
        AddLabel(Anchored(card, "NextReward", {0.5f, 1}, {40, -550}, {560, 70}), "0", 44, s::kTextDim));
    // Play again starts a fresh game: the finished board must not come back.
    eng::Button& again = DialogButton(panel, "PlayAgain", "PLAY AGAIN", {0, 150}, s::kButton,
                                      [ui = eng::Ref<GameUI>(refs.ui)] {
                                          if (GameManager::HasInstance()) GameManager::ClearAllData();
                                          if (ui) ui->StartGame(true);
                                      });
    // Hold to look at the finished board behind the screen.
    eng::Object& zoom = Anchored(card, "Zoom", {1, 1}, {-90, -90}, {110, 110});
    AddImage(zoom, "eye", s::kTextDim, true);
    end.zoomButton = eng::Ref<eng::Behaviour>(zoom.AddBehaviour<ZoomButton>());
    refs.ui->endGameUI = eng::Ref<EndGame>(end);
    refs.playAgainButton = &again;
}

}  // namespace app
