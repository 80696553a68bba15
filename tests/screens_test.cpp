/*
 * Drives the game's panels as a player would and checks what they show, what they store and how
 * they change the round. A test first puts scores, board or settings in place, then starts a round
 * or opens a panel, clicks, and lets frames pass before it looks. Stored values that a round picks
 * up, such as the score, have to be written before StartRound. Results are read from the panels,
 * from GameManager's shared state and from the engine's preferences.
 */
#include "game_fixture.h"

#include "platform/DrawList.h"
#include "state/AESEncryptor.h"
#include "ui/AudioManager.h"
#include "ui/EndGame.h"
#include "ui/InGame.h"
#include "ui/NewScoreUi.h"
#include "ui/SettingsUi.h"

namespace {

using Screens = GameFixture;

// An empty slot in uiElements counts as a hidden panel.
int ShownPanels(GameUI& ui) {
    int n = 0;
    for (auto& p : ui.uiElements()) n += p && p->activeSelf() ? 1 : 0;
    return n;
}

TEST_F(Screens, ShowUiShowsExactlyTheGivenPanels) {
    ASSERT_EQ(ui().uiElements().size(), 11u);
    // With every panel switched on first, ShowUi has to hide the others as well as show the one it
    // is given.
    for (auto& p : ui().uiElements()) p->SetActive(true);
    ui().ShowUi({ui().inGamePanel()});
    EXPECT_EQ(ShownPanels(ui()), 1);
    EXPECT_TRUE(ui().inGamePanel()->activeSelf());
    ui().CheckUi(true);
    EXPECT_TRUE(engine.Find("checkUi"));
    // The check panel joins the HUD instead of replacing it, so the count goes from 1 to 2.
    EXPECT_EQ(ShownPanels(ui()), 2);
}

TEST_F(Screens, TheNewBestPanelComesOnceWhenTheScoreReachesTheBest) {
    // The best is set before the round so that the round begins below it. Then 20 is too little,
    // 30 is enough because equalling the best counts, and 60 must not reopen the panel once it is
    // closed.
    GameManager::set_BestScore(30);
    StartRound();
    ASSERT_TRUE(ui().canShowNewScore);
    GameManager::set_Score(20);
    engine.StepFrames(2);
    EXPECT_FALSE(ui().newScorePanel()->activeSelf());
    GameManager::set_Score(30);
    engine.StepFrames(2);
    EXPECT_TRUE(ui().newScorePanel()->activeSelf());
    EXPECT_EQ(ui().newScoreUi->newScore->text, "30");
    ui().newScorePanel()->SetActive(false);
    GameManager::set_Score(60);
    engine.StepFrames(90);
    EXPECT_FALSE(ui().newScorePanel()->activeSelf()) << "only once a round";
}

TEST_F(Screens, ARoundStartingAtTheBestNeverShowsIt) {
    StartRound();
    EXPECT_FALSE(ui().canShowNewScore);
    engine.StepFrames(30);
    EXPECT_FALSE(ui().newScorePanel()->activeSelf());
}

TEST_F(Screens, TheCheckPanelAddsFiveHundredWithoutBonusOrCounting) {
    StartRound();
    GameManager::firstPiecePlaced = true;
    ui().CheckUi(true);
    engine.Step(kStep);
    EXPECT_TRUE(ui().inGameUI->checkSeen);
    player->Click(*engine.Find("checkUi")->FindChild("Card")->FindChild("Claim"));
    app::PlayOut(engine, *player);
    // An exact 500 rules out a bonus on top. The HUD keeps its own displayed figure in _score(),
    // and finding 500 there straight away shows that it did not count up to it.
    EXPECT_EQ(GameManager::Score(), 500);
    EXPECT_EQ(ui().inGameUI->_score(), 500) << "shown at once";
    EXPECT_EQ(engine.prefs().GetInt("check", 0), 1);
    EXPECT_FALSE(engine.Find("checkUi"));
    engine.StepSeconds(0.6);
    // Only the end state matters here: after 0.6 seconds the flag must read true, as it did before
    // the claim.
    EXPECT_TRUE(GameManager::firstPiecePlaced);
}

TEST_F(Screens, ClosingTheLevelThreePanelAsksForARating) {
    struct Case {
        int level;
        bool rates;
    };
    for (Case c : {Case{3, true}, Case{2, false}, Case{4, false}}) {
        GameManager::set_Level(c.level);
        // Clears the rating panel left by the case before. Level 3 comes first, so without this
        // levels 2 and 4 would find its panel still there.
        ui().RateUi(false);
        ui().congratsPanel()->SetActive(true);
        player->Click(*ui().congratsPanel()->FindChild("Card")->FindChild("Close"));
        app::PlayOut(engine, *player);
        EXPECT_FALSE(ui().congratsPanel()->activeSelf());
        EXPECT_EQ(static_cast<bool>(engine.Find("rateUi")), c.rates) << c.level;
    }
}

TEST_F(Screens, TheVibrationSwitchFlipsAndStores) {
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    eng::Object& toggle = *ui().settingsPanel()->FindChild("Card")->FindChild("On/Off(Vibration)");
    eng::Slider& slider = *toggle.GetBehaviour<eng::Slider>();
    // The slider runs opposite to the setting: 0 is on and 1 is off. The stored number is the
    // setting itself, so switching off gives slider 1 and preference 0. The default of -1 tells a
    // missing preference from a stored 0.
    ASSERT_EQ(slider.value(), 0);
    player->Click(toggle);
    app::PlayOut(engine, *player);
    EXPECT_EQ(slider.value(), 1);
    EXPECT_FALSE(GameManager::IsVibration());
    EXPECT_EQ(engine.prefs().GetInt("vibration", -1), 0);
    player->Click(toggle);
    app::PlayOut(engine, *player);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_TRUE(GameManager::IsVibration());
    EXPECT_FALSE(ui().settingsUi->homeButton->activeSelf()) << "no round in play";
}

TEST_F(Screens, TheSoundSwitchSilencesTheGameAndIsKept) {
    // The cast is to a reference, so any other audio backend throws here instead of leaving the
    // play counts meaningless.
    auto& audio = dynamic_cast<eng::NullAudio&>(engine.audio());
    // Short recordings on every channel, so that their plays are counted.
    for (Sound& s : AudioManager::instance->sounds) {
        auto clip = std::make_shared<eng::AudioClip>();
        clip->name = s.name;
        clip->samples.assign(64, 0.0f);
        s.source->clip = clip;
    }
    // The music is started before the switch goes off, so that there is something to fall silent
    // and to come back.
    AudioManager::play("Background");
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    eng::Object& toggle = *ui().settingsPanel()->FindChild("Card")->FindChild("On/Off(Sound)");
    eng::Slider& slider = *toggle.GetBehaviour<eng::Slider>();
    ASSERT_EQ(slider.value(), 0) << "on";
    player->Click(toggle);
    app::PlayOut(engine, *player);
    EXPECT_EQ(engine.prefs().GetInt("sound", -1), 0);
    const size_t plays = audio.plays.size();
    AudioManager::play("setUnit");
    AudioManager::play("lineWin");
    EXPECT_EQ(audio.plays.size(), plays) << "nothing sounds";
    for (const Sound& s : AudioManager::instance->sounds) {
        EXPECT_FALSE(s.source->isPlaying()) << s.name << " went quiet at once";
    }
    player->Click(toggle);
    app::PlayOut(engine, *player);
    EXPECT_EQ(engine.prefs().GetInt("sound", -1), 1);
    // This has to be fatal: it also guarantees that plays is not empty before back() is read.
    ASSERT_GT(audio.plays.size(), plays);
    EXPECT_EQ(audio.plays.back().clip, "Background") << "the music comes back";
}

TEST_F(Screens, OpenedSettingsShowEachSwitchAsItIsInWordsAndLook) {
    GameManager::set_IsVibration(false);
    AudioManager::instance->SetSoundOn(true);
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    eng::Object& card = *ui().settingsPanel()->FindChild("Card");
    struct Case {
        const char* name;
        bool on;
    };
    // The two switches are set to opposite states, so a panel that drew both alike would fail one
    // of the cases.
    for (const Case& c : {Case{"On/Off(Vibration)", false}, Case{"On/Off(Sound)", true}}) {
        eng::Object& toggle = *card.FindChild(c.name);
        EXPECT_EQ(toggle.GetBehaviour<eng::Slider>()->value(), c.on ? 0 : 1) << c.name;
        EXPECT_EQ(toggle.FindChild("State")->GetBehaviour<eng::Label>()->text, c.on ? "ON" : "OFF")
            << c.name;
        EXPECT_EQ(toggle.FindChild("Look")->GetBehaviour<eng::Image>()->sprite,
                  c.on ? "switch_on" : "switch_off")
            << c.name;
        for (const eng::DrawItem* item : engine.BuildDrawList().ByObject(c.name)) {
            EXPECT_EQ(item->color.a, 0) << c.name << ": only its look shows, no bare track or fill";
        }
    }
}

TEST_F(Screens, HomeMidRoundKeepsTheBoardForTheNextRound) {
    StartRound();
    // Kind 5 is the two-by-two square, which gives the four occupied cells and the score of 4
    // expected below.
    GShap* piece = PutInTray(0, 5);
    engine.StepFrames(2);
    player->Drop(*piece, {2, 2});
    app::PlayOut(engine, *player);
    ASSERT_EQ(OccupiedCells(), 4);
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    ASSERT_TRUE(ui().settingsUi->homeButton->activeSelf());
    player->Click(*ui().settingsUi->homeButton);
    app::PlayOut(engine, *player);
    EXPECT_TRUE(ui().startPanel()->activeSelf());
    EXPECT_FALSE(GameManager::GameStart());
    EXPECT_EQ(OccupiedCells(), 0);
    StartRound();
    // The stored board is restored over the first frames of the round, so the cells are counted
    // only after a few steps. The score must be 4 and not 8: refilling the board earns nothing.
    engine.StepFrames(5);
    EXPECT_EQ(OccupiedCells(), 4) << "the stored board comes back";
    EXPECT_EQ(GameManager::Score(), 4);
}

TEST_F(Screens, PlayAgainStartsAFreshGame) {
    SetBoard(Checkerboard());
    // The score is stored encrypted, and it must be there before StartRound for the round to open
    // with 40.
    engine.prefs().SetString("Score", AESEncryptor::EncryptInt(40));
    StartRound();
    DealSquares();
    // No piece is dropped in this test, so the search for a possible placement is called directly
    // to bring the round to its end.
    board().FetchIfCanPlaceInBlocks();
    ASSERT_TRUE(StepUntil([&] { return ui().endPanel()->activeSelf(); }, 120));
    eng::Object& again = *ui().endPanel()->FindChild("Card")->FindChild("PlayAgain");
    // The button becomes usable some time after the panel appears, so the click has to wait for
    // it.
    ASSERT_TRUE(StepUntil([&] { return again.GetBehaviour<eng::Button>()->interactable(); }, 120));
    EXPECT_EQ(ui().endGameUI->finalScore->text, "40");
    player->Click(again);
    app::PlayOut(engine, *player);
    engine.StepFrames(5);
    EXPECT_TRUE(GameManager::GameStart());
    // Both the stored 40 and the stored checkerboard must be gone, unlike after Home, where the
    // next round takes them up again.
    EXPECT_EQ(GameManager::Score(), 0);
    EXPECT_EQ(OccupiedCells(), 0);
}

}  // namespace
