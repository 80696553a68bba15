/*
 * Plays the game in-process against a real leaderboard server process, so scores, sign-in and
 * failures pass through HTTP. The fixture starts the server, and a test then seeds a player both
 * on the server and in the game's data folder before it launches the game on that folder. Seeding
 * has to come first, because the game then takes up the seeded identity and fetches its score as
 * it starts. Results arrive in wall time, so the tests step frames until a condition holds and
 * compare the game's tally with what the server itself reports.
 */
#include <fstream>
#include <map>
#include <set>

#include "game_fixture.h"
#include "leaderboard_server.h"
#include "platform/services/DefaultServices.h"
#include "platform/services/OnlineServices.h"
#include "sdl_test_util.h"
#include "services/OnlineLeaderBoard.h"
#include "ui/SettingsUi.h"

namespace {

// The whole game against our leaderboard server, over HTTP, in a headless engine.
class OnlineGame : public GameFixture {
  protected:
    // Declared before the server: members are built in order and destroyed in reverse, so the
    // folder is there before the server opens its store and outlives the server process.
    sdltest::ScratchDir dir;
    LeaderboardServer server{dir / ""};

    // Empty so that nothing is launched before a test has seeded its player; Launch builds the
    // scene instead.
    void SetUp() override {}
    GameManager& game() { return *engine.FindFirst<GameManager>(); }
    eng::Object& connectionPanel() { return *ui().connectionUi; }

    void Launch(const std::string& data) {
        engine.log().SetEcho(false);
        std::string why;
        engine.SetServices(eng::services::OpenDefaultServices(
            data, std::nullopt, engine.completions(),
            eng::services::LeaderboardUrl::Parse(server.url(), why),
            [] { return std::make_unique<eng::curl::CurlTransport>(); }));
        app::BuildScene(engine);
        player = &engine.CreateObject("Player").AddBehaviour<app::Player>();
        // The tests read the fetched score straight after Launch, so it returns only once the
        // start button is ready.
        ASSERT_TRUE(StepUntilAnswered(engine, [&] { return startButtonReady(); }));
    }

    // A player made on the server by hand, with a score, kept in `data` as the game keeps it.
    std::string SeedPlayer(const std::string& data, long long score) {
        auto made = server.Json("POST", "/v1/production/players", "{}");
        std::string id = made["playerId"], token = made["token"];
        server.Call("PUT", "/v1/production/leaderboards/scores/scores/" + id,
                    "{\"score\":" + std::to_string(score) + "}", token);
        // An ofstream creates no folders, and the game has not run here yet to make its own.
        std::filesystem::create_directories(data);
        nlohmann::json kept;
        kept[server.url() + " production"] = {{"playerId", id}, {"token", token}};
        std::ofstream(data + "/leaderboard-player.json") << kept.dump();
        return id;
    }

    // Asks the server directly, past the game's own state. Gives -1 when the player is not on the
    // page returned and -2 when the answer has no entries, which includes a body that is not JSON.
    double ServerScore(const std::string& id) {
        const nlohmann::json top = server.Json("GET", "/v1/production/leaderboards/scores/scores");
        if (!top.contains("entries")) return -2;
        for (const auto& e : top["entries"]) {
            if (e["playerId"] == id) return e["score"].get<double>();
        }
        return -1;
    }

    // Earns points through play instead of setting a score. The tests ask only that the score
    // grew, not by how much.
    void DropAPiece(eng::Vec2Int at) {
        GShap* piece = PutInTray(0, 5);
        engine.StepFrames(2);
        player->Drop(*piece, at);
        app::PlayOut(engine, *player);
    }
};

TEST_F(OnlineGame, ScoresAreReportedAndFetchedAndTheLevelComesFromTheFetchedScore) {
    std::string id = SeedPlayer(dir / "data", 1600);
    Launch(dir / "data");
    EXPECT_EQ(engine.log().Count("ScoreFetched 1600"), 1);
    EXPECT_EQ(game().ScoreFromBE, 1600);
    StartRound();
    EXPECT_EQ(GameManager::allTimeScore(), 1600);
    // With 1600 points, 1500 are used up by level 1 and 100 count towards level 2.
    EXPECT_EQ(GameManager::Level(), 2) << "1500 points fill level 1";
    DropAPiece({2, 2});
    ASSERT_GT(GameManager::allTimeScore(), 1600);
    // The report travels in the background, so the server is asked again after each frame until
    // both sides agree.
    ASSERT_TRUE(
        StepUntilAnswered(engine, [&] { return ServerScore(id) == GameManager::allTimeScore(); }))
        << "the server holds " << ServerScore(id);

    // A second player, a run of the program of its own, shares the top page.
    std::map<std::string, std::string> env{{"SDL_AUDIODRIVER", "dummy"},
                                           {"ALSOFT_DRIVERS", "null"}};
    // Its own data folder gives the second run an identity of its own; with the first folder it
    // would play on as the seeded player.
    ASSERT_EQ(sdltest::RunProgram(BLOCKPUZZLE_PATH,
                                  {"--headless", "--autoplay", "--seed", "3", "--frames", "1500",
                                   "--leaderboard", server.url(), "--data-dir", dir / "second"},
                                  env),
              0);
    auto kept = nlohmann::json::parse(enginetest::ReadFile(dir / "second/leaderboard-player.json"));
    std::string second = kept[server.url() + " production"]["playerId"];
    EXPECT_GT(ServerScore(second), 0) << "the program reported its points";
    std::vector<eng::services::ScoreEntry> top;
    bool done = false;
    // The callback writes to locals of this test, so the wait below has to see `done` before they
    // are read.
    engine.services().GetScores("scores", 100, [&](auto error, auto entries) {
        EXPECT_FALSE(error);
        top = entries;
        done = true;
    });
    ASSERT_TRUE(StepUntilAnswered(engine, [&] { return done; }));
    // A set leaves the ranking out of the comparison: exactly these two players must be there, in
    // whichever order.
    std::set<std::string> ids;
    for (const auto& e : top) ids.insert(e.playerId);
    EXPECT_EQ(ids, (std::set<std::string>{id, second}));
}

TEST_F(OnlineGame, AServerStoppedMidRoundGivesTheOfflineFlowAndRetryBringsItBack) {
    std::string id = SeedPlayer(dir / "data", 2500);
    Launch(dir / "data");
    ASSERT_EQ(game().ScoreFromBE, 2500);
    SetBoard(Checkerboard());
    StartRound();
    // Stopped after the first fetch succeeded and the round began, so the fetch at the round's end
    // is the one that fails.
    server.Stop();
    DealSquares();
    board().FetchIfCanPlaceInBlocks();
    ASSERT_TRUE(StepUntilAnswered(engine, [&] { return ui().endPanel()->activeSelf(); }));
    ASSERT_TRUE(StepUntilAnswered(engine, [] { return !GameManager::bEndConnection; }))
        << "the end screen's fetch and its three retries fail";
    // The 2500 fetched earlier is not kept as the tally once the connection is given up.
    EXPECT_EQ(GameManager::allTimeScore(), 0);
    EXPECT_EQ(OnlineLeaderBoard::Instance->retries, 3);

    // A new round offline, then home with the server still away: the fetches fail outside
    // the end screen, which shows the connection panel.
    eng::Object& again = *ui().endPanel()->FindChild("Card")->FindChild("PlayAgain");
    ASSERT_TRUE(again.GetBehaviour<eng::Button>()->interactable());
    player->Click(again);
    app::PlayOut(engine, *player);
    ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(tray().shap1); }, 120));
    DropAPiece({2, 2});
    ASSERT_GT(GameManager::Score(), 0) << "points scored offline";
    ui().settingsPanel()->SetActive(true);
    engine.Step(kStep);
    player->Click(*ui().settingsUi->homeButton);
    app::PlayOut(engine, *player);
    ASSERT_TRUE(StepUntilAnswered(engine, [&] { return connectionPanel().activeSelf(); }));

    server.Start();  // the same port and store
    player->Click(*connectionPanel().FindChild("Card")->FindChild("Retry"));
    app::PlayOut(engine, *player);
    ASSERT_TRUE(StepUntilAnswered(engine, [] { return GameManager::bEndConnection; }))
        << "the retry fetched from the server that came back";
    EXPECT_FALSE(connectionPanel().activeSelf());
    EXPECT_TRUE(startButtonReady());
    // The identity survives the outage: the retry must not register a new player, whose score
    // would not be the 2500 seeded.
    EXPECT_EQ(engine.services().PlayerId(), id) << "the same player";
    EXPECT_EQ(game().ScoreFromBE, 2500);

    // The next round takes the offline round's points off an all-time tally of 0 before the
    // fetched score is put back: that dip is no score the board should hold.
    GameManager::ClearAllData();
    StartRound();
    EXPECT_EQ(GameManager::allTimeScore(), 2500);
    // Only a score above 2500 proves a new report, as the server has held 2500 itself since the
    // seeding.
    DropAPiece({4, 4});
    ASSERT_TRUE(StepUntilAnswered(engine, [&] { return ServerScore(id) > 2500; }));
    // Had the offline round made 40 points, the tally would dip to 0 - 40 = -40. This message
    // would show that such a value was handed over for reporting.
    EXPECT_EQ(engine.log().Count("Failed to report score: the score is not a number of at least 0"),
              0);
}

}  // namespace
