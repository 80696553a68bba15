/*
 * Runs the game against an embedded leaderboard whose failures are scripted, and checks what the
 * player can do, what is fetched and what is reported. Tests that use Launch pick a fault plan and
 * the stored scores first, then step frames until a flag or a button changes, and read the
 * backend's call counts, the log and the panels. The connection flag, the set-up flag and the
 * scores are static members of GameManager, so they are read the same way when a test builds its
 * own engine. Faults must be armed before the frame that sends the request they should hit. The
 * last test needs no scene: it checks only how a score is written as text.
 */
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

#include "ads/ADManager.h"
#include "online_fixture.h"

#include "ui/EndGame.h"
#include "ui/SettingsUi.h"

namespace {

using Online = OnlineFixture;

// The launch runs no settling frames, so that the loop below sees the first fetch itself and not
// just the retries.
TEST_F(Online, FourFailedFetchesRetryOneSecondApartThenPlayOffline) {
    Launch("fetch:4", {}, false, 0);
    std::vector<double> fetchedAt;
    std::vector<int> retriesBefore;
    // The call count and the retry count are read before the step. A rise in calls after it marks
    // the step that sent a fetch, and the saved retry count is the one that fetch started with.
    // The 360 steps outlast three one-second gaps, so an unwanted fifth fetch would show.
    for (int frame = 0; frame < 60 * 6; ++frame) {
        int before = faulty->calls(Op::Fetch);
        int retries = client().retries;
        engine.Step(kStep);
        if (faulty->calls(Op::Fetch) > before) {
            fetchedAt.push_back(engine.time().time);
            retriesBefore.push_back(retries);
        }
    }
    ASSERT_EQ(fetchedAt.size(), 4u) << "the first fetch and three retries, no more";
    // The fourth fetch starts with all three retries counted. Its failure adds nothing, which is
    // why the count is still 3 at the end.
    EXPECT_EQ(retriesBefore, (std::vector<int>{0, 1, 2, 3}));
    // A wait can end only on a frame, so a gap may miss one second by up to two steps.
    for (size_t i = 1; i < fetchedAt.size(); ++i)
        EXPECT_NEAR(fetchedAt[i] - fetchedAt[i - 1], 1.0, 2 * kStep);
    EXPECT_EQ(client().retries, 3);
    EXPECT_FALSE(GameManager::bEndConnection);
    EXPECT_EQ(GameManager::allTimeScore(), 0);
    EXPECT_EQ(game().ScoreFromBE, 0);
    EXPECT_EQ(faulty->calls(Op::Report), 0) << "no report of 0";
    EXPECT_TRUE(connectionPanel().activeSelf()) << "shown outside the end screen";
    EXPECT_TRUE(playButton().interactable()) << "the game plays on offline";
    EXPECT_FALSE(loadingRing().activeSelf());
    EXPECT_EQ(engine.log().Count("Failed to retrieve player score: injected fault: fetch"), 4);
}

// The launch has no faults, so the game is online when the round ends and the four failures all
// fall on the end screen's fetch and its retries.
TEST_F(Online, AFetchFailingOnTheEndScreenLeavesTheConnectionPanelHidden) {
    Launch();
    PlayARoundThatEnds("fetch:4");  // the end screen's fetch and its retries fail
    // The retries are a second apart; 300 steps leave room for all three before the flag drops.
    ASSERT_TRUE(StepUntil([] { return !GameManager::bEndConnection; }, 60 * 5));
    EXPECT_TRUE(ui().endPanel()->activeSelf());
    EXPECT_FALSE(connectionPanel().activeSelf()) << "never over the end screen";
    eng::Object& again = *ui().endPanel()->FindChild("Card")->FindChild("PlayAgain");
    EXPECT_TRUE(again.GetBehaviour<eng::Button>()->interactable());
    EXPECT_EQ(GameManager::allTimeScore(), 0);
}

// The reward's points are reported, and Play Again waits for the fetch that the completed
// report starts. When every report fails, the fetch starts anyway: the player is never kept
// on the end screen.
TEST_F(Online, PlayAgainUnlocksAfterTheRewardEvenWhenEveryReportFails) {
    Launch();
    PlayARoundThatEnds("report:other");
    eng::Button& again = *ADManager::instance->playAgainButton;
    // The end screen runs a fetch of its own. Waiting for it here keeps it out of the count below
    // and makes sure the later lock comes from the reward.
    ASSERT_TRUE(StepUntil([&] { return again.interactable(); }, 60));
    const int fetchesBefore = engine.log().Count("ScoreFetched 0");
    GameManager::setup = false;  // as after the player's first drop: scores are reported
    // Setting the flag by hand takes the place of showing an ad; GetReward is then called
    // directly.
    ADManager::instance->canGetReward = true;
    ADManager::instance->GetReward();  // the rewarded ad paid: the bonus is booked
    // Checked before any frame runs. Without this, the wait below could pass at once on a button
    // that had never been locked.
    ASSERT_FALSE(again.interactable()) << "Play Again waits for the fetch";
    EXPECT_TRUE(StepUntil([&] { return again.interactable(); }, 120));
    EXPECT_TRUE(engine.log().Contains("Failed to report score: injected fault: report"));
    // Earlier fetches may have logged the same text, so only a rise over the count taken before
    // the reward proves that a new fetch ran.
    EXPECT_GT(engine.log().Count("ScoreFetched 0"), fetchesBefore);
    player->Click(again.gameObject());
    app::PlayOut(engine, *player);
    EXPECT_TRUE(StepUntil([] { return GameManager::GameStart(); }, 120)) << "a new round starts";
}

// The plan names no count, so all the sign-ins fail. Each of the four starts makes one init call,
// one sign-in and one ready signal, which is why these counts agree.
TEST_F(Online, AFailedSignInStillRaisesReadyAndRestartsAtMostThreeTimes) {
    Launch("signin");
    engine.StepSeconds(3);
    EXPECT_EQ(faulty->calls(Op::Init), 4) << "the start-up and three restarts";
    EXPECT_EQ(faulty->calls(Op::SignIn), 4);
    EXPECT_EQ(ready, 4) << "raised after every failed sign-in";
    EXPECT_EQ(engine.log().Count("User not authenticated"), 4);
    EXPECT_EQ(faulty->calls(Op::Fetch), 0) << "nobody asks a service they are not signed in to";
    EXPECT_FALSE(GameManager::bEndConnection);
    EXPECT_TRUE(connectionPanel().activeSelf());
    EXPECT_TRUE(playButton().interactable());
    // A second stretch of three seconds shows that the count has stopped at 4 and was not merely
    // caught on its way up.
    engine.StepSeconds(3);
    EXPECT_EQ(faulty->calls(Op::Init), 4) << "the budget is spent";
}

TEST_F(Online, TheRetryControlRenewsTheBudgetAndLocksPlayUntilTheFetchEnds) {
    Launch("fetch:4",
           [](eng::services::LocalServices& s) { s.PutScore("production", "scores", kMe, 2500); });
    ASSERT_TRUE(StepUntil([] { return !GameManager::bEndConnection; }, 60 * 5));
    ASSERT_TRUE(connectionPanel().activeSelf());
    // The launch's four faults are spent by now. The new plan has to be armed before the click, or
    // the fetch that the click starts would succeed at once and there would be no locked stretch
    // to look at.
    faulty->Arm(Plan("fetch:1"));  // the retry's first attempt fails too
    player->Click(*connectionPanel().FindChild("Card")->FindChild("Retry"));
    app::PlayOut(engine, *player);
    EXPECT_FALSE(connectionPanel().activeSelf());
    // The failed launch left the count at 3. A value of 1 is possible only if the click set it
    // back to 0 before the new failure was counted.
    EXPECT_EQ(client().retries, 1) << "renewed, then one failure";
    EXPECT_FALSE(playButton().interactable());
    EXPECT_TRUE(loadingRing().activeSelf());
    // The next attempt comes one second after the failure, so 0.8 seconds stay inside the gap. A
    // longer stretch could let the fetch succeed and unlock the button before the check.
    engine.StepSeconds(0.8);
    EXPECT_FALSE(playButton().interactable()) << "locked while the fetch is retried";
    ASSERT_TRUE(StepUntil([] { return GameManager::bEndConnection; }, 60));
    EXPECT_TRUE(playButton().interactable());
    EXPECT_FALSE(loadingRing().activeSelf());
    EXPECT_FALSE(connectionPanel().activeSelf());
    EXPECT_EQ(game().ScoreFromBE, 2500);
    StartRound();
    EXPECT_EQ(GameManager::allTimeScore(), 2500) << "the round starts from the fetched score";
}

// What the client answers for what the leaderboard holds.
TEST_F(Online, TheFetchAnswersThePlayersOwnScoreWhateverTheirRank) {
    struct Case {
        int others;   // players above this one
        double mine;  // < 0: no entry
        int fetched;  // ScoreFromBE
        const char* logged;
    };
    // An empty board and a board without the player both give 0 and differ only in the log. A
    // score of 12.9 loses its fraction on the way to ScoreFromBE, while the log keeps it.
    const Case cases[] = {
        {0, -1, 0, "No scores loaded or leaderboard empty"},
        {5, -1, 0, "Player score not found in leaderboard"},
        {1500, 4321, 4321, "ScoreFetched 4321"},  // ranked 1501st
        {0, 12.9, 12, "ScoreFetched 12.9"},
    };
    for (const Case& c : cases) {
        eng::Engine own;
        own.log().SetEcho(false);
        auto services = std::make_unique<eng::services::LocalServices>(own.completions());
        services->set_playerId(kMe);
        for (int i = 0; i < c.others; ++i) {
            // The others hold 100000 and more, all above 4321, so a client that read only the top
            // entries would miss the player.
            services->PutScore("production", "scores", "other-" + std::to_string(i), 100000 + i);
        }
        if (c.mine >= 0) services->PutScore("production", "scores", kMe, c.mine);
        own.SetServices(std::move(services));
        app::BuildScene(own);
        own.StepFrames(5);
        GameManager& gm = *own.FindFirst<GameManager>();
        EXPECT_EQ(gm.ScoreFromBE, c.fetched) << c.logged;
        EXPECT_TRUE(own.log().Contains(c.logged)) << c.logged;
        // A missing entry is still an answer: the game stays online with 0, unlike after a failed
        // fetch.
        EXPECT_TRUE(GameManager::bEndConnection) << c.logged;
    }
}

// What one fetched score must leave behind: checkSet means that "check" is stored as 1, eventSent
// that one level event goes out.
struct FirstFetchCase {
    const char* name;  // the case's name in the test list
    int fetched;
    bool checkSet;
    bool eventSent;
};

void PrintTo(const FirstFetchCase& c, std::ostream* os) {
    *os << c.fetched << " fetched";
}

class FirstFetch : public OnlineFixture, public ::testing::WithParamInterface<FirstFetchCase> {};

TEST_P(FirstFetch, ClassifiesTheInstallationOnce) {
    const FirstFetchCase c = GetParam();
    Launch("", [&](eng::services::LocalServices& s) {
        s.PutScore("production", "scores", kMe, c.fetched);
    });
    ASSERT_EQ(game().ScoreFromBE, c.fetched);
    EXPECT_EQ(engine.prefs().GetInt("othercheck", 0), 1);
    // HasKey tells a key that was never written from one stored as 0, which the read with a
    // default on the next line cannot do.
    EXPECT_EQ(engine.prefs().HasKey("check"), c.checkSet);
    EXPECT_EQ(engine.prefs().GetInt("check", 0), c.checkSet ? 1 : 0);
    auto events = LevelEvents();
    ASSERT_EQ(events.size(), c.eventSent ? 1u : 0u);
    if (c.eventSent) {
        EXPECT_EQ(events[0].values,
                  (std::map<std::string, std::string>{{"af_level", "1"}, {"af_score", "0"}}));
    }
    // Later fetches leave both keys alone.
    engine.prefs().DeleteKey("check");
    // "check" is gone but "othercheck" is still 1. If this fetch classified again, 10001 would
    // write "check" back and 1499 would send a second event.
    game().GetScoreFromBE();
    engine.StepFrames(2);
    EXPECT_FALSE(engine.prefs().HasKey("check"));
    EXPECT_EQ(LevelEvents().size(), c.eventSent ? 1u : 0u);
}

// Each limit is tested on both sides: 10001 sets "check" and 10000 does not, 1499 sends the event
// and 1500 does not. The names become part of the test names, so they hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Scores, FirstFetch,
                         ::testing::Values(FirstFetchCase{"PastTenThousand", 10001, true, false},
                                           FirstFetchCase{"TenThousand", 10000, false, false},
                                           FirstFetchCase{"Below1500", 1499, false, true},
                                           FirstFetchCase{"At1500", 1500, false, false}),
                         [](const ::testing::TestParamInfo<FirstFetchCase>& info) {
                             return std::string(info.param.name);
                         });

// The all-time score is traced through the round: 300 fetched, plus 7 during the set-up gives 307,
// plus 4 for the cells of the dropped square gives 311. Only that last total reaches the
// leaderboard.
TEST_F(Online, ScoresAreReportedOnlyWhileConnectedAndOutsideTheSetUp) {
    Launch("",
           [](eng::services::LocalServices& s) { s.PutScore("production", "scores", kMe, 300); });
    StartRound();
    ASSERT_TRUE(GameManager::setup);
    GameManager::set_Score(GameManager::Score() + 7);
    engine.StepFrames(2);
    EXPECT_EQ(faulty->calls(Op::Report), 0) << "the set-up is not reported";
    EXPECT_EQ(GameManager::allTimeScore(), 307);
    GShap* piece = PutInTray(0, 5);
    engine.StepFrames(2);
    player->Drop(*piece, {2, 2});
    app::PlayOut(engine, *player);
    ASSERT_FALSE(GameManager::setup) << "the player's first placement ends the set-up";
    EXPECT_GE(faulty->calls(Op::Report), 1);
    EXPECT_EQ(Stored(), GameManager::allTimeScore()) << "the running total";
    EXPECT_EQ(Stored(), 311);

    // Offline: home runs the retry, whose fetches all fail.
    faulty->Arm(Plan("fetch:4"));
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    player->Click(*ui().settingsUi->homeButton);
    app::PlayOut(engine, *player);
    ASSERT_TRUE(StepUntil([] { return !GameManager::bEndConnection; }, 60 * 5));
    // Taken once the game is offline, so that the reports of the online part do not count against
    // the offline round.
    int reports = faulty->calls(Op::Report);
    connectionPanel().SetActive(false);
    StartRound();
    GShap* next = PutInTray(0, 5);
    engine.StepFrames(2);
    player->Drop(*next, {5, 5});
    app::PlayOut(engine, *player);
    EXPECT_GT(GameManager::Score(), 4);
    EXPECT_EQ(GameManager::allTimeScore(), 0);
    EXPECT_EQ(faulty->calls(Op::Report), reports) << "nothing is reported offline";
    EXPECT_EQ(Stored(), 311) << "and the leaderboard keeps the best";
}

// The engine knows no services backend: until the program wires one, the game plays offline.
TEST(OfflineEngine, ASceneWithNoServicesWiredPlaysOffline) {
    // SetServices is left out on purpose, and no fixture is used, since its Launch would wire a
    // backend.
    eng::Engine own;
    own.log().SetEcho(false);
    app::BuildScene(own);
    own.StepSeconds(8);
    EXPECT_FALSE(own.services().IsSignedIn());
    EXPECT_TRUE(
        own.log().Contains("Failed to initialize Vandrel Gaming Services: no online services"));
    EXPECT_TRUE(own.log().Contains("Sign-in failed: no online services"));
    GameUI& ui = *GameManager::GameUi();
    EXPECT_TRUE(ui.connectionUi->activeSelf());
    auto* play = ui.startMenuUI->gameObject().FindChild("PlayButton")->GetBehaviour<eng::Button>();
    EXPECT_TRUE(play->interactable()) << "the round can start offline";
}

TEST_F(Online, TheDebugFlagChoosesTheDevEnvironment) {
    for (bool debug : {true, false}) {
        eng::Engine own;
        own.log().SetEcho(false);
        auto services = std::make_unique<eng::services::LocalServices>(own.completions());
        // The reference is taken before the pointer is moved. Moving a unique_ptr leaves the
        // object where it is, so the reference holds while the engine keeps its services.
        eng::services::LocalServices& s = *services;
        own.SetServices(std::move(services));
        app::SceneOptions options;
        options.debug = debug;
        app::BuildScene(own, options);
        own.StepFrames(3);
        EXPECT_EQ(s.environment(), debug ? "dev" : "production");
        EXPECT_TRUE(s.IsSignedIn());
    }
}

}  // namespace

namespace {

// The fetched score's log text is the shortest that reads back as the same number, fixed
// unless scientific notation is shorter (what std::to_chars writes).
TEST(OnlineFetch, TheScoreTextIsTheShortestRoundTrip) {
    struct Case {
        double score;
        const char* text;
    };
    // 100000 turns into 1e+05 because five characters beat six. For 0.000123 both forms take eight
    // characters, and the tie goes to the fixed one.
    const Case cases[] = {{0, "0"},
                          {4321, "4321"},
                          {12.9, "12.9"},
                          {1200, "1200"},
                          {100000, "1e+05"},
                          {123456, "123456"},
                          {-3.5, "-3.5"},
                          {0.1, "0.1"},
                          {1e15, "1e+15"},
                          {2147483647, "2147483647"},
                          {0.000123, "0.000123"}};
    for (const Case& c : cases) EXPECT_EQ(OnlineLeaderBoard::ScoreText(c.score), c.text);
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // Where the library has it, the same text as std::to_chars over a spread of values.
    for (double v = 0.37; v < 1e22; v = v * 7.3 + 1) {
        for (double score : {v, -v, std::floor(v), v / 1e9}) {
            char buf[64];
            auto end = std::to_chars(buf, buf + sizeof buf, score).ptr;
            // std::to_chars writes no closing zero, so the text is built from the start of the
            // buffer to the returned end.
            EXPECT_EQ(OnlineLeaderBoard::ScoreText(score), std::string(buf, end)) << score;
        }
    }
#endif
}

}  // namespace
