#include <string>

#include "ads/ADManager.h"
#include "app/Scene.h"
#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "board/GMatrix.h"
#include "services/OnlineLeaderBoard.h"
#include "state/GameManager.h"
#include "state/SaveManager.h"
#include "ui/AudioManager.h"
#include "ui/CongratsUi.h"
#include "ui/GameUI.h"
#include "ui/NewScoreUi.h"
#include "ui/SettingsUi.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

eng::Object& Notice(eng::Object& canvas, const std::string& name, const std::string& title,
                    const std::string& body) {
    eng::Object& panel = Fill(canvas, name);
    AddImage(panel, "rect", s::kPanelDark, true);
    eng::Object& card = Anchored(panel, "Card", {0.5f, 0.5f}, {0, 0}, {860, 640});
    AddImage(card, "panel", s::kPanel);
    AddLabel(Anchored(card, "Title", {0.5f, 1}, {0, -100}, {780, 100}), title, 64, s::kText,
             eng::TextAlign::Center, true);
    AddLabel(Anchored(card, "Body", {0.5f, 0.5f}, {0, 30}, {760, 200}), body, 44, s::kTextDim);
    return panel;
}

eng::Button& NoticeButton(eng::Object& panel, const std::string& name, const std::string& text,
                          eng::Vec2 offset, eng::Color color, std::function<void()> onClick) {
    eng::Object& card = *panel.FindChild("Card");
    eng::Object& o = Anchored(card, name, {0.5f, 0}, offset, {420, 120});
    eng::Button& button = AddButton(o, "button", color, std::move(onClick));
    TextChild(o, "Text", text, 52, s::kText, true);
    return button;
}

void HideSelf(eng::Object& panel) {
    eng::Ref<eng::Object> ref(panel);
    NoticeButton(panel, "Close", "OK", {0, 110}, s::kButtonBlue, [ref] {
        if (ref) ref->SetActive(false);
    });
}

std::vector<Sound> SoundTable(const SceneOptions& options) {
    auto clip = [&](const std::string& name) {
        auto it = options.clips.find(name);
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

void BuildNoticePanels(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options) {
    (void)engine;
    eng::Object& canvas = *refs.canvas;
    GameUI& ui = *refs.ui;

    eng::Object& settings = Notice(canvas, "Settings", "SETTINGS", "");
    SettingsUi& settingsUi = settings.AddBehaviour<SettingsUi>();
    HideSelf(settings);
    ui.settingsUi = eng::Ref<SettingsUi>(settingsUi);

    eng::Object& best = Notice(canvas, "NewScore", "NEW BEST!", "");
    NewScoreUi& newScore = best.AddBehaviour<NewScoreUi>();
    newScore.newScore = eng::Ref<eng::Label>(best.FindChild("Card")->FindChild("Body")->GetBehaviour<eng::Label>());
    HideSelf(best);
    ui.newScoreUi = eng::Ref<NewScoreUi>(newScore);

    eng::Object& congrats = Notice(canvas, "Congrats", "LEVEL UP!", "A new level begins");
    CongratsUi& congratsUi = congrats.AddBehaviour<CongratsUi>();
    NoticeButton(congrats, "Close", "OK", {0, 110}, s::kButton, [&congratsUi] { congratsUi.CloseTab(); });
    ui.congratsUi = eng::Ref<CongratsUi>(congratsUi);

    eng::Object& adBreak = Notice(canvas, "adBreakUi", "AD BREAK", "An advertisement follows");
    ui.adBreakUi = eng::Ref<eng::Object>(adBreak);
    eng::Object& rate = Notice(canvas, "rateUi", "ENJOYING THE GAME?", "Rate us in the store");
    HideSelf(rate);
    ui.rateUi = eng::Ref<eng::Object>(rate);
    eng::Object& check = Notice(canvas, "checkUi", "WELCOME BACK", "+500 points for you");
    ui.checkUi = eng::Ref<eng::Object>(check);
    eng::Object& reward = Notice(canvas, "rewardUi", "REWARD", "");
    HideSelf(reward);
    ui.rewardUi = eng::Ref<eng::Object>(reward);
    eng::Object& connection = Notice(canvas, "connectionUi", "NO CONNECTION", "Playing offline");
    HideSelf(connection);
    ui.connectionUi = eng::Ref<eng::Object>(connection);

    eng::Object& debug = Anchored(canvas, "DebugPanel", {0, 0}, {20, 20}, {500, 120}, {0, 0});
    AddLabel(Fill(debug, "AdIndex"), "", 36, s::kTextDim, eng::TextAlign::Left);
    debug.SetActive(options.debug);
    ui.deBugPanel = eng::Ref<eng::Object>(debug);
}

void BuildSystems(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options) {
    (void)engine;
    eng::Object& systems = refs.canvas->engine().CreateObject("Systems");
    ADManager& ads = systems.AddBehaviour<ADManager>();
    ads.startButton = eng::Ref<eng::Button>(refs.startButton);
    ads.playAgainButton = eng::Ref<eng::Button>(refs.playAgainButton);
    systems.AddBehaviour<SaveManager>();
    systems.AddBehaviour<AudioManager>(SoundTable(options));
    systems.AddBehaviour<OnlineLeaderBoard>();
    GameManager& game = systems.AddBehaviour<GameManager>();
    game.gameUi = eng::Ref<GameUI>(refs.ui);
    game.matrix = eng::Ref<GMatrix>(refs.canvas->FindChild("InGame")->FindChild("Board")->GetBehaviour<GMatrix>());
    game.vibration = true;
    game.rotationsLeft = 4;
    game._isDebug = options.debug;
    refs.game = &game;
}

}  // namespace app
