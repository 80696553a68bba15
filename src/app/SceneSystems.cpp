/*
 * Builds the overlay panels (settings, notices, debug) and the long-lived managers, then joins the
 * two. BuildNoticePanels needs the canvas and GameUI already in refs and leaves a reference to its
 * panels in GameUI. BuildSystems comes after it: it creates the GameManager, publishes it in refs,
 * and has WireGameControls look up buttons inside those panels to add the listeners that need the
 * game. Buttons are found again by object name and path, such as "Card/Close", so the names given
 * here act as keys as well as labels.
 */
#include <string>

#include "ads/ADManager.h"
#include "app/Scene.h"
#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "board/GMatrix.h"
#include "services/AppRatingManager.h"
#include "services/OnlineLeaderBoard.h"
#include "state/GameManager.h"
#include "state/SaveManager.h"
#include "ui/AddScoreDebug.h"
#include "ui/Antifraud.h"
#include "ui/AudioManager.h"
#include "ui/BackControl.h"
#include "ui/CongratsUi.h"
#include "ui/DailyButton.h"
#include "ui/FrameStats.h"
#include "ui/GameUI.h"
#include "ui/NewScoreUi.h"
#include "ui/SettingsUi.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

constexpr CardLook kNoticeLook{640, 100, 64, {420, 120}, 52};
// Room for the name field and three switches.
constexpr CardLook kSettingsLook{1180, 100, 64, {420, 120}, 52};

// The text goes into a label on the part named "Body" under "Card". BuildNoticePanels fetches the
// NewScore label again by the path "Card/Body", so that name has to stay. An empty body still
// creates the label, ready for text set later.
eng::Object& Notice(eng::Object& canvas, const std::string& name, const std::string& title,
                    const std::string& body) {
    eng::Object& panel = CardPanel(canvas, name, title, kNoticeLook);
    AddLabel(Anchored(Part(panel, "Card"), "Body", {0.5f, 0.5f}, {0, 30}, {760, 200}), body, 44,
             s::kTextDim);
    return panel;
}

// Two buttons side by side sit at x -200 and 200, so their centres are 400 apart; the callers pass
// a width of 360 there, which leaves a gap of 40.
eng::Button& NoticeButton(eng::Object& panel, const std::string& name, const std::string& text,
                          eng::Vec2 offset, eng::Color color, std::function<void()> onClick,
                          float width = 0) {
    return CardButton(panel, name, text, offset, color, std::move(onClick), kNoticeLook, width);
}

// Adds the plain OK button that hides its own panel. It must be named "Close", because the Back
// table in BuildNoticePanels looks for "Card/Close". The handler holds a Ref and tests it on each
// click, so a click does nothing once the panel is gone.
void HideSelf(eng::Object& panel) {
    eng::Ref<eng::Object> ref(panel);
    NoticeButton(panel, "Close", "OK", {0, 110}, s::kButtonBlue, [ref] {
        if (ref) ref->SetActive(false);
    });
}

// Both controls record that the player answered and close the panel; Rate also asks the game
// controller for the review once it exists.
void BuildRateControls(eng::Object& rate) {
    eng::Ref<eng::Object> ref(rate);
    // The rating manager is looked up at click time because BuildSystems creates it after this
    // panel is built. Without one the answer goes unrecorded, but the panel still closes.
    auto answered = [ref] {
        if (AppRatingManager* rating = AppRatingManager::Instance.get()) rating->SetInteract();
        if (ref) ref->SetActive(false);
    };
    NoticeButton(rate, "Rate", "RATE", {-200, 110}, s::kButton, answered, 360);
    NoticeButton(rate, "Close", "LATER", {200, 110}, s::kButtonBlue, answered, 360);
}

// Builds the three named sounds from the clips in the options. The entries with no volume or loop
// set here keep the defaults of Sound.
std::vector<Sound> SoundTable(const SceneOptions& options) {
    auto clip = [&](const std::string& name) {
        auto it = options.clips.find(name);
        // A clip missing from the options gives a null clip, not a missing entry, so the table
        // still has all three names.
        return it == options.clips.end() ? nullptr : it->second;
    };
    std::vector<Sound> sounds(3);
    sounds[0].name = "Background";
    sounds[0].clip = clip("Background");
    sounds[0].volume = 0.35f;
    sounds[0].loop = true;
    sounds[1].name = "lineWin";
    sounds[1].clip = clip("lineWin");
    sounds[2].name = "setUnit";
    sounds[2].clip = clip("setUnit");
    return sounds;
}

}  // namespace

namespace {

// An on/off switch with its caption: value 0 is on, 1 off; the track, its knob and the word
// beside it all say which.
eng::Slider& SettingSwitch(eng::Object& card, SettingsUi& settings, const std::string& name,
                           const std::string& caption, float y) {
    AddLabel(Anchored(card, name + "Caption", {0.5f, 0.5f}, {-150, y}, {340, 80}), caption, 52,
             s::kText, eng::TextAlign::Left);
    eng::Object& toggle = Anchored(card, name, {0.5f, 0.5f}, {150, y}, {170, 90});
    // The slider serves as the switch's stored value and its change signal; its own track, fill
    // and knob are hidden, and the image and word below do the showing.
    eng::Slider& value = toggle.AddBehaviour<eng::Slider>();
    value.color = s::kInvisible;  // drawn by the look below
    value.fillSprite = "";
    value.fillColor = s::kInvisible;
    value.showKnob = false;
    eng::Image& look = AddImage(Fill(toggle, "Look"), "switch_on", eng::Color{1, 1, 1, 1});
    eng::Label& word = AddLabel(Anchored(toggle, "State", {1, 0.5f}, {70, 0}, {110, 80}), "ON", 44,
                                s::kButton, eng::TextAlign::Left, true);
    eng::Ref<eng::Image> lookRef(look);
    eng::Ref<eng::Label> wordRef(word);
    // The test is for exactly 0, so any other value shows as off. A value of 1 gives "switch_off"
    // and a dim OFF; 0 gives "switch_on" and ON in the button colour. Both pieces change in this
    // one listener, which keeps them in step.
    value.onValueChanged.push_back([lookRef, wordRef](float v) {
        bool on = v == 0;
        if (lookRef) lookRef->sprite = on ? "switch_on" : "switch_off";
        if (wordRef) {
            wordRef->text = on ? "ON" : "OFF";
            wordRef->color = on ? s::kButton : s::kTextDim;
        }
    });
    AddImage(toggle, "rect", s::kInvisible, true);
    eng::EnsureTouchSize(toggle, {eng::kLeastTouchUnits, eng::kLeastTouchUnits});
    eng::Ref<eng::Slider> ref(value);
    // A click hands the slider to SettingsUi::OnOff and changes nothing here itself. The plain
    // reference to settings relies on that behaviour sitting on the panel that contains this card.
    toggle.AddBehaviour<eng::Button>().AddListener([&settings, ref] {
        if (ref) settings.OnOff(*ref);
    });
    return value;
}

// The three switches are 120 apart (150, 30, -90) and 90 tall, which leaves 30 between rows; a
// further row needs the same step and room above the buttons at -250.
void BuildSettingsPanel(eng::Object& canvas, GameUI& ui) {
    eng::Object& settings = CardPanel(canvas, "Settings", "SETTINGS", kSettingsLook);
    SettingsUi& settingsUi = settings.AddBehaviour<SettingsUi>();
    eng::Object& card = Part(settings, "Card");
    BuildNameField(card, 335);
    settingsUi.vibrationSwitch = eng::Ref<eng::Slider>(
        SettingSwitch(card, settingsUi, "On/Off(Vibration)", "Vibration", 150));
    settingsUi.soundSwitch =
        eng::Ref<eng::Slider>(SettingSwitch(card, settingsUi, "On/Off(Sound)", "Sound", 30));
    // Off at first: a mark per piece colour, for eyes that tell some of the colours apart badly.
    settingsUi.colourAidSwitch = eng::Ref<eng::Slider>(
        SettingSwitch(card, settingsUi, "On/Off(ColourAid)", "Colour-blind", -90));
    // SettingSwitch starts the picture and word as on, so the value is set to off after that call,
    // when the listener that redraws them is attached.
    settingsUi.colourAidSwitch->set_value(1);
    settingsUi.homeButton =
        eng::Ref<eng::Object>(Anchored(card, "Home", {0.5f, 0.5f}, {-200, -250}, {300, 120}));
    settingsUi.rePlay =
        eng::Ref<eng::Object>(Anchored(card, "Replay", {0.5f, 0.5f}, {200, -250}, {300, 120}));
    // HOME and REPLAY get no action yet, since the game controller does not exist at this point;
    // WireGameControls finds these Button behaviours and adds their listeners.
    AddButton(*settingsUi.homeButton, "button", s::kButtonBlue, nullptr);
    TextChild(*settingsUi.homeButton, "Text", "HOME", 50, s::kText, true);
    AddButton(*settingsUi.rePlay, "button", s::kButton, nullptr);
    TextChild(*settingsUi.rePlay, "Text", "REPLAY", 50, s::kText, true);
    HideSelf(settings);
    // WireGameControls dereferences this reference without a test, so it must be set before
    // BuildSystems runs.
    ui.settingsUi = eng::Ref<SettingsUi>(settingsUi);
}

}  // namespace

void BuildDebugPanel(eng::Object& layer, GameUI& ui, const SceneOptions& options) {
    eng::Object& debug = Anchored(layer, "DebugPanel", {0, 0}, {20, 20}, {620, 225}, {0, 0});
    // The background goes on the panel object itself, not on a child, so that AdIndex below
    // becomes the first child.
    AddImage(debug, "panel", s::kPanelDark);
    // The ad scheduler writes its rotation index into the first child.
    AddLabel(Anchored(debug, "AdIndex", {0, 1}, {20, -27}, {580, 44}, {0, 0.5f}), "", 34,
             s::kTextDim, eng::TextAlign::Left);
    debug.AddBehaviour<FrameStats>().label = eng::Ref<eng::Label>(
        AddLabel(Anchored(debug, "Frames", {0, 1}, {20, -69}, {580, 44}, {0, 0.5f}), "", 34,
                 s::kTextDim, eng::TextAlign::Left));
    // The run's seed: --seed with it replays this game.
    AddLabel(Anchored(debug, "Seed", {0, 1}, {20, -111}, {580, 44}, {0, 0.5f}),
             "Seed " + std::to_string(layer.engine().seed()), 34, s::kTextDim,
             eng::TextAlign::Left);
    AddScoreDebug& adder = debug.AddBehaviour<AddScoreDebug>();
    // The input row fills heights 15 to 85 of the 225. The lowest label is centred 111 below the
    // top and is 44 tall, so it ends at 225 - 133 = 92, just clear of the row.
    eng::Object& field = Anchored(debug, "ScoreToAdd", {0, 0}, {20, 15}, {330, 70}, {0, 0});
    eng::TextInput& input = field.AddBehaviour<eng::TextInput>();
    input.text = "1000";
    input.placeholder = "points";
    adder.scoreToAdd = eng::Ref<eng::TextInput>(input);
    eng::Object& add = Anchored(debug, "AddScore", {0, 0}, {370, 15}, {230, 70}, {0, 0});
    AddButton(add, "button", s::kButtonBlue, [&adder] { adder.AddScore(); });
    TextChild(add, "Text", "ADD", 40, s::kText, true);
    // The panel is built in full and then hidden when debug is off, so GameUI gets a valid
    // reference either way.
    debug.SetActive(options.debug);
    ui.deBugPanel = eng::Ref<eng::Object>(debug);
}

namespace {

// Controls that act on the game controller, wired once it exists.
void WireGameControls(GameUI& ui, GameManager& game) {
    // The listeners test these references at click time, so a button that outlives the controller
    // does nothing.
    eng::Ref<GameManager> gm(game);
    eng::Ref<GameUI> screens(ui);
    SettingsUi& settings = *ui.settingsUi;
    eng::Found(settings.homeButton->GetBehaviour<eng::Button>(), "home button").AddListener([gm] {
        if (gm) gm->ReStartLoop();
    });
    PartBehaviour<eng::Button>(*ui.connectionUi, "Card/Retry").AddListener([gm] {
        if (gm) gm->RetryLoad();
    });
    PartBehaviour<eng::Button>(*ui.rateUi, "Card/Rate").AddListener([gm] {
        if (gm) gm->RequestReview();
    });
    eng::Found(settings.rePlay->GetBehaviour<eng::Button>(), "replay button")
        .AddListener([gm, screens] {
            // Both are tested before anything is reset, so the stored round is not cleared when
            // there is no screen to start the new one.
            if (!gm || !screens) return;
            gm->ReStartLoop();
            gm->ClearData();  // a replay is a fresh game, not the stored one
            screens->StartGame(true);
        });
}

}  // namespace

void BuildNoticePanels(SceneRefs& refs) {
    eng::Object& canvas = *refs.canvas;
    GameUI& ui = *refs.ui;

    // Comes first because ui.settingsPanel() is read in the Back table below.
    BuildSettingsPanel(canvas, ui);

    eng::Object& best = Notice(canvas, "NewScore", "NEW BEST!", "");
    NewScoreUi& newScore = best.AddBehaviour<NewScoreUi>();
    newScore.newScore = eng::Ref<eng::Label>(PartBehaviour<eng::Label>(best, "Card/Body"));
    HideSelf(best);
    ui.newScoreUi = eng::Ref<NewScoreUi>(newScore);

    eng::Object& congrats = Notice(canvas, "Congrats", "LEVEL UP!", "A new level begins");
    CongratsUi& congratsUi = congrats.AddBehaviour<CongratsUi>();
    // Uses the name "Close" like HideSelf, but closes through CongratsUi, so Back, which is given
    // this same button, takes that route too.
    NoticeButton(congrats, "Close", "OK", {0, 110}, s::kButton,
                 [&congratsUi] { congratsUi.CloseTab(); });
    ui.congratsUi = eng::Ref<CongratsUi>(congratsUi);

    eng::Object& adBreak = Notice(canvas, "adBreakUi", "AD BREAK", "An advertisement follows");
    ui.adBreakUi = eng::Ref<eng::Object>(adBreak);
    eng::Object& rate = Notice(canvas, "rateUi", "ENJOYING THE GAME?", "Rate us in the store");
    BuildRateControls(rate);
    ui.rateUi = eng::Ref<eng::Object>(rate);
    eng::Object& check = Notice(canvas, "checkUi", "WELCOME BACK", "+500 points for you");
    Antifraud& antifraud = check.AddBehaviour<Antifraud>();
    NoticeButton(check, "Claim", "CLAIM", {0, 110}, s::kButton,
                 [&antifraud] { antifraud.SetCheck(); });
    ui.checkUi = eng::Ref<eng::Object>(check);
    eng::Object& reward = Notice(canvas, "rewardUi", "YOUR BONUS", "");
    // BuildRewardPopUp has to put a button at "Card/Close" on this panel, as the Back table looks
    // it up there.
    BuildRewardPopUp(reward, refs);
    ui.rewardUi = eng::Ref<eng::Object>(reward);
    eng::Object& connection = Notice(canvas, "connectionUi", "NO CONNECTION", "Playing offline");
    // Retry is wired to the game controller once it exists; OK plays on offline.
    NoticeButton(connection, "Retry", "RETRY", {-200, 110}, s::kButton, nullptr, 360);
    eng::Ref<eng::Object> connectionRef(connection);
    NoticeButton(
        connection, "Close", "OK", {200, 110}, s::kButtonBlue,
        [connectionRef] {
            if (connectionRef) connectionRef->SetActive(false);
        },
        360);
    ui.connectionUi = eng::Ref<eng::Object>(connection);

    // Back dismisses a notice as its own control does; the ad-break notice, which leads into an
    // ad, only keeps Back from the round beneath it.
    const std::pair<eng::Object*, const char*> backControls[] = {{ui.settingsPanel(), "Card/Close"},
                                                                 {&best, "Card/Close"},
                                                                 {&congrats, "Card/Close"},
                                                                 {&rate, "Card/Close"},
                                                                 {&check, "Card/Claim"},
                                                                 {&reward, "Card/Close"},
                                                                 {&connection, "Card/Close"},
                                                                 {&adBreak, nullptr}};
    for (auto [panel, control] : backControls) {
        BackControl& back = panel->AddBehaviour<BackControl>();
        // A null control leaves the button reference unset, as for the ad break. For the
        // welcome-back notice the control is Claim, so Back claims the points instead of skipping
        // them.
        if (control)
            back.button = eng::Ref<eng::Button>(PartBehaviour<eng::Button>(*panel, control));
    }
}

// Needs the start and play-again buttons, the board at "InGame/Board" on the canvas and the
// finished notice panels, so it runs after their builders.
void BuildSystems(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options) {
    eng::Object& systems = engine.CreateObject("Systems");
    ADManager& ads = systems.AddBehaviour<ADManager>();
    ads.startButton = eng::Ref<eng::Button>(refs.startButton);
    ads.playAgainButton = eng::Ref<eng::Button>(refs.playAgainButton);
    systems.AddBehaviour<SaveManager>();
    systems.AddBehaviour<AudioManager>(SoundTable(options));
    systems.AddBehaviour<OnlineLeaderBoard>();
    engine.CreateObject("AppRating").AddBehaviour<AppRatingManager>();
    GameManager& game = systems.AddBehaviour<GameManager>();
    game.gameUi = eng::Ref<GameUI>(refs.ui);
    game.matrix = eng::Ref<GMatrix>(PartBehaviour<GMatrix>(*refs.canvas, "InGame/Board"));
    game.vibration = true;
    game.rotationsLeft = 4;
    game._isDebug = options.debug;
    refs.game = &game;
    // The daily button is optional; when present it was built before the controller and receives
    // it here.
    if (refs.dailyButton) refs.dailyButton->game = eng::Ref<GameManager>(game);
    // A fresh round of the player's own game deals from one of the tickets kept ahead, so that
    // the leaderboard can check it; a daily round has its own.
    game.matrix->keeper().SetTicketSource([]() -> std::optional<eng::services::RoundTicket> {
        // The leaderboard is looked up on each request, not captured. With none present, or in a
        // daily round, the source returns no ticket.
        OnlineLeaderBoard* online = OnlineLeaderBoard::Instance.get();
        if (!online || GameManager::PlayingDaily()) return std::nullopt;
        return online->rounds().TakeTicket("normal");
    });
    // Runs last, as it needs both the controller made above and the panels already stored in
    // GameUI.
    WireGameControls(*refs.ui, game);
}

}  // namespace app
