/*
 * Builds the start menu, the game over dialog with its bonus slider, and the contents of the
 * reward pop-up. Each builder puts a behaviour on its panel, creates the widgets, and stores
 * references to them in that behaviour. What other code needs to reach goes into SceneRefs or
 * GameUI, so the start and end panels need the canvas and the GameUI set first. BuildRewardPopUp
 * differs in that it is given a panel whose card and body label already exist.
 */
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
#include "ui/DailyButton.h"
#include "ui/EndGame.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"
#include "ui/NewScoreUi.h"
#include "ui/RewardPopUp.h"
#include "ui/SettingsUi.h"
#include "ui/SliderScript.h"
#include "ui/StartMenu.h"
#include "ui/ZoomButton.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

// In the order of CardLook: card height, title drop, title size, button size, caption size.
constexpr CardLook kDialogLook{700, 90, 68, {480, 130}, 56};

// Changes the height alone; title and buttons keep the proportions of kDialogLook.
eng::Object& Dialog(eng::Object& canvas, const std::string& name, const std::string& title,
                    float height = kDialogLook.height) {
    CardLook look = kDialogLook;
    look.height = height;
    return CardPanel(canvas, name, title, look);
}

// Can pass kDialogLook for a dialog of another height too, because CardButton reads just the
// button size and caption size from it.
eng::Button& DialogButton(eng::Object& panel, const std::string& name, const std::string& text,
                          eng::Vec2 offset, eng::Color color, std::function<void()> onClick) {
    return CardButton(panel, name, text, offset, color, std::move(onClick), kDialogLook);
}

// The reward slider: coloured bands under a sweeping marker; a tap on the bar stops it.
void BuildRewardSlider(eng::Object& card, SceneRefs& refs) {
    eng::Label& amount = AddLabel(Anchored(card, "ScoreAdd", {0.5f, 1}, {0, -650}, {500, 90}),
                                  "+ 500", 76, s::kAccent, eng::TextAlign::Center, true);
    eng::Object& bands = Anchored(card, "RewardBands", {0.5f, 1}, {0, -750}, {700, 56});
    AddImage(bands, "slider_track", s::kGaugeTrack);
    struct Band {
        float from, to;
        eng::Color color;
    };
    // Bonus bands by distance from the middle: 500 up to 6, 250 to 19, 100 to 34 hundredths,
    // 50 beyond. Positions truncate to hundredths, so each band reaches one hundredth further
    // right than left.
    const Band table[] = {{0, 1, eng::Color::Rgb(150, 96, 200)},
                          {0.16f, 0.85f, eng::Color::Rgb(90, 140, 255)},
                          {0.31f, 0.70f, eng::Color::Rgb(120, 214, 110)},
                          {0.44f, 0.57f, s::kAccent}};
    // Each band lies over the one before it, so the table must run from widest to narrowest; the
    // other way round, the wide bands would cover the bonus zones. The middle band ends at 0.57
    // because 0.569 truncates to 56 hundredths, 6 from the middle, while 0.57 is already 7 away.
    for (const Band& b : table) {
        eng::Object& o = card.engine().CreateObject("Band", &bands);
        // Fractions of the bar: the middle band covers 308 to 399 of its 700 units.
        o.SetAnchors({b.from, 0.15f}, {b.to, 0.85f});
        AddImage(o, "rect", b.color);
    }
    // Has the same anchor, offset and size as RewardBands. The marker matches the colour beneath
    // it as long as the two stay identical, so change them together.
    eng::Object& bar = Anchored(card, "RewardSlider", {0.5f, 1}, {0, -750}, {700, 56});
    eng::Slider& slider = bar.AddBehaviour<eng::Slider>();
    slider.color = s::kInvisible;
    slider.fillSprite = "";
    slider.fillColor = s::kInvisible;  // the bands stay visible on both sides of the marker
    slider.knobColor = s::kText;
    slider.set_value(0.5f);
    AddImage(bar, "rect", s::kInvisible, true);  // the whole bar takes the tap
    SliderScript& script = bar.AddBehaviour<SliderScript>();
    // The button is added directly, because AddButton would put a second image on the bar. The
    // script may be captured by reference, since it sits on the same object as the button.
    bar.AddBehaviour<eng::Button>().AddListener([&script] { script.Press(); });
    // AddButton normally does this; here it has to be done by hand.
    eng::EnsureTouchSize(bar, {eng::kLeastTouchUnits, eng::kLeastTouchUnits});
    script.slider = eng::Ref<eng::Slider>(slider);
    script.scoreAdd = eng::Ref<eng::Label>(amount);
    script.timeForOneSlide = 2;
    script.hint =
        eng::Ref<eng::Label>(AddLabel(Anchored(card, "RewardHint", {0.5f, 1}, {0, -825}, {700, 50}),
                                      "TAP THE BAR FOR A BONUS", 34, s::kTextDim));
    refs.sliderScript = &script;
}

}  // namespace

// Expects a panel with a "Card" that holds a label named "Body"; if either is absent, Part or
// PartBehaviour fails with the path.
void BuildRewardPopUp(eng::Object& panel, SceneRefs& refs) {
    RewardPopUp& popUp = panel.AddBehaviour<RewardPopUp>();
    eng::Object& card = Part(panel, "Card");
    eng::Label& body = PartBehaviour<eng::Label>(card, "Body");
    // The body label was styled by whoever built the card, and is restyled here to show the reward
    // prominently.
    body.fontSize = 84;
    body.color = s::kAccent;
    body.bold = true;
    popUp.r_Text = eng::Ref<eng::Label>(body);
    AddLabel(Anchored(card, "Hint", {0.5f, 0.5f}, {0, -70}, {760, 60}), "Watch an ad to add them",
             40, s::kTextDim);
    // Claim asks the scheduler for a rewarded ad (bound when the scheduler is wired).
    eng::Object& claim = Anchored(card, "Claim", {0.5f, 0}, {190, 110}, {340, 120});
    // With nullptr AddButton adds no listener. The reference in claimButton is what a handler can
    // be bound through.
    popUp.claimButton = eng::Ref<eng::Button>(AddButton(claim, "button", s::kButton, nullptr));
    TextChild(claim, "Text", "CLAIM", 52, s::kText, true);
    // Mirrors Claim: centres 190 units either side of the middle and widths of 340 leave a gap of
    // 40 between the two buttons.
    eng::Object& close = Anchored(card, "Close", {0.5f, 0}, {-190, 110}, {340, 120});
    AddButton(close, "button", s::kButtonRed, [&popUp] { popUp.CloseClaim(); });
    TextChild(close, "Text", "NO THANKS", 44, s::kText, true);
    refs.rewardPopUp = &popUp;
}

// Fills StartMenu and also hands the loading ring, the menu, the daily button and the play button
// to GameUI and SceneRefs.
void BuildStartPanel(SceneRefs& refs) {
    eng::Object& panel = Fill(*refs.canvas, "StartMenu");
    // The full-size background takes raycasts, so taps beside the buttons do not reach what lies
    // behind the menu.
    AddImage(panel, "background", s::kBackground, true);
    StartMenu& menu = panel.AddBehaviour<StartMenu>();
    AddLabel(Anchored(panel, "Title", {0.5f, 1}, {0, -330}, {1000, 200}), "BLOCK PUZZLE", 120,
             s::kText, eng::TextAlign::Center, true);
    // The keys chest: 100 keys open it for bonus rotations.
    eng::Object& chest = Anchored(panel, "KeysChest", {0.5f, 0.5f}, {0, 250}, {260, 260});
    AddButton(chest, "chest", eng::Color{1, 1, 1, 1}, [&menu] { menu.OnChestClick(); });
    menu.startBoxAnimator = eng::Ref<eng::Animator>(chest.AddBehaviour<eng::Animator>());
    eng::Object& gauge = Anchored(panel, "KeysGauge", {0.5f, 0.5f}, {0, 70}, {520, 44});
    AddImage(gauge, "slider_track", s::kGaugeTrack);
    eng::Object& fill = Fill(gauge, "Fill");
    eng::Image& fillImage = AddImage(fill, "slider_fill", s::kGaugeFill);
    // The fill covers the whole gauge and is revealed from fillAmount, which starts at 0 to agree
    // with the "0/100" text.
    fillImage.fillMethod = eng::FillMethod::Horizontal;
    fillImage.fillAmount = 0;
    menu.keysGauge = eng::Ref<eng::Image>(fillImage);
    menu.keysLeft = eng::Ref<eng::Label>(TextChild(gauge, "Count", "0/100", 36, s::kText, true));
    AddLabel(Anchored(panel, "KeysCaption", {0.5f, 0.5f}, {0, 15}, {700, 50}),
             "KEYS TO OPEN THE CHEST", 32, s::kTextDim);
    // Its centre is level with the chest's top edge, 250 + 130 = 380. The text is empty at first,
    // so nothing shows until a bonus is written.
    eng::Object& bonus = Anchored(panel, "BonusRotation", {0.5f, 0.5f}, {180, 380}, {240, 100});
    menu.bonusRotation =
        eng::Ref<eng::Label>(AddLabel(bonus, "", 70, s::kAccent, eng::TextAlign::Center, true));
    // The play button, locked with its loading ring until the online score is known.
    eng::Object& play = Anchored(panel, "PlayButton", {0.5f, 0.5f}, {0, -260}, {300, 300});
    eng::Button& playButton =
        AddButton(play, "button_round", s::kButton, [&ui = *refs.ui] { ui.StartGame(true); });
    // Starts locked; refs.startButton, set at the end, gives access to the button for unlocking
    // it.
    playButton.set_interactable(false);
    AddImage(Node(play, "Icon", {12, 0}, {130, 130}), "play", s::kText);
    // At 340 units the ring stands out 20 units on each side of the 300-unit button.
    eng::Object& ring = Node(play, "Loading", {0, 0}, {340, 340});
    eng::Image& ringImage = AddImage(ring, "ring", s::kAccent);
    ringImage.fillMethod = eng::FillMethod::Radial;
    ringImage.fillAmount = 0;
    refs.ui->PlayButtonLoading = eng::Ref<eng::Image>(ringImage);
    // The daily round, under the play button.
    eng::Object& daily = Anchored(panel, "DailyButton", {0.5f, 0.5f}, {0, -540}, {640, 150});
    // Added before the button, because the click handler captures it.
    DailyButton& dailyButton = daily.AddBehaviour<DailyButton>();
    AddButton(daily, "button", s::kButtonBlue, [&dailyButton] { dailyButton.Press(); });
    AddLabel(Node(daily, "Title", {0, 22}, {600, 70}), "DAILY ROUND", 52, s::kText,
             eng::TextAlign::Center, true);
    dailyButton.caption = eng::Ref<eng::Label>(
        AddLabel(Node(daily, "Caption", {0, -32}, {620, 50}), DailyButton::kInvite, 28, s::kText));
    refs.dailyButton = &dailyButton;
    refs.ui->startMenuUI = eng::Ref<StartMenu>(menu);
    refs.startButton = &playButton;
}

// The height of 1100 makes room for the bonus slider: its hint ends 850 units below the card's
// top, and the PLAY AGAIN button begins at 1100 - 215 = 885. The dialog's usual 700 would make
// them collide.
void BuildEndPanel(SceneRefs& refs) {
    eng::Object& panel = Dialog(*refs.canvas, "EndGame", "GAME OVER", 1100);
    EndGame& end = panel.AddBehaviour<EndGame>();
    eng::Object& card = Part(panel, "Card");
    AddLabel(Anchored(card, "ScoreCaption", {0.5f, 1}, {0, -200}, {700, 70}), "SCORE", 48,
             s::kTextDim);
    end.finalScore = eng::Ref<eng::Label>(
        AddLabel(Anchored(card, "FinalScore", {0.5f, 1}, {0, -310}, {700, 150}), "0", 130, s::kText,
                 eng::TextAlign::Center, true));
    // Shifted 40 to the right to leave room for the icon: the gauge starts at -240 and the icon
    // ends at -265.
    eng::Object& gauge = Anchored(card, "EndGauge", {0.5f, 1}, {40, -480}, {560, 44});
    eng::Slider& slider = gauge.AddBehaviour<eng::Slider>();
    slider.color = s::kGaugeTrack;
    slider.fillColor = s::kGaugeFill;
    slider.showKnob = false;
    end.endGauge = eng::Ref<eng::Slider>(slider);
    eng::Object& icon = Anchored(card, "RewardIcon", {0.5f, 1}, {-320, -480}, {110, 110});
    end.image = eng::Ref<eng::Image>(AddImage(icon, "chest", eng::Color{1, 1, 1, 1}));
    // The image starts as the chest; both sprite names are given to EndGame so that it can show
    // either reward.
    end.boxSprite = "chest";
    end.trophySprite = "trophy";
    // The points still to score for the next chest (or the level's trophy), with what they
    // count beside them.
    end.nextReward = eng::Ref<eng::Label>(
        AddLabel(Anchored(card, "NextReward", {0.5f, 1}, {-380, -550}, {300, 70}), "0", 44,
                 s::kText, eng::TextAlign::Right, true));
    // Starts at 110 - 320 = -210, 20 units after the right-aligned number, which ends at -230, so
    // the two read as one line.
    AddLabel(Anchored(card, "NextRewardCaption", {0.5f, 1}, {110, -550}, {640, 70}),
             "points to the next reward", 34, s::kTextDim, eng::TextAlign::Left);
    // Play again starts a fresh game: the finished board must not come back.
    BuildRewardSlider(card, refs);
    eng::Button& again = DialogButton(panel, "PlayAgain", "PLAY AGAIN", {0, 150}, s::kButton,
                                      [ui = eng::Ref<GameUI>(refs.ui)] {
                                          // The data is cleared before the new game starts; in the
                                          // other order PlayAgain would run with the finished game
                                          // still stored. The check lets the click pass when there
                                          // is no GameManager, and the Ref to the GameUI is tested
                                          // as well.
                                          if (GameManager::HasInstance())
                                              GameManager::ClearAllData();
                                          if (ui) GameManager::PlayAgain(*ui);
                                      });
    // Hold to look at the finished board behind the screen.
    eng::Object& zoom = Anchored(card, "Zoom", {1, 1}, {-90, -90}, {110, 110});
    // ZoomButton is added without AddButton, so the image has to be told to take raycasts, or a
    // press would not land on it.
    AddImage(zoom, "eye", s::kTextDim, true);
    end.zoomButton = eng::Ref<eng::Behaviour>(zoom.AddBehaviour<ZoomButton>());
    refs.ui->endGameUI = eng::Ref<EndGame>(end);
    // A plain pointer, so it is valid as long as the end panel exists.
    refs.playAgainButton = &again;
}

}  // namespace app
