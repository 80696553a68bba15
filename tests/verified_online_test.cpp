// Verified rounds end to end: the whole game in a headless engine, launched and closed as a
// player's sessions are, against our leaderboard server over HTTP. Daily rounds of two players
// meet on the Today board, in the order the server verified, with the neighbourhood the
// server gives; rounds played offline reach the boards when the server is back; a record
// changed on the disk is refused with the server's reason and never sent again; and the day
// rolls over into an archive.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AutoPlayer.h"
#include "app/Player.h"
#include "app/Scene.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/RoundKeeper.h"
#include "engine_test_util.h"
#include "leaderboard_server.h"
#include "platform/DurableFile.h"
#include "platform/Prefs.h"
#include "platform/services/DefaultServices.h"
#include "rules/Record.h"
#include "sdl_test_util.h"
#include "services/OnlineLeaderBoard.h"
#include "services/VerifiedRounds.h"
#include "state/GameManager.h"
#include "ui/BoardList.h"
#include "ui/DailyButton.h"
#include "ui/GameUI.h"
#include "ui/LeaderboardUi.h"
#include "ui/SettingsUi.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::system_clock;

constexpr float kStep = 1.0f / 60.0f;
const std::string kBoards = "/v1/production/leaderboards/";

Clock::time_point At(int day, int hour, int minute) {  // December 2026, UTC
    return Clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 12 / day)) +
           std::chrono::hours(hour) + std::chrono::minutes(minute);
}

std::string Rfc3339(Clock::time_point t) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(t);
    const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(seconds));
    const std::chrono::hh_mm_ss time(seconds - std::chrono::floor<std::chrono::days>(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ",
                  static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()), static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

// A player made over HTTP who plays the rules model as a simple player would: the drop the
// variant picks among those that fit (so that players of one deal score apart), or a parking.
struct Rival {
    std::string id, token;

    static rules::Record Play(std::uint64_t seed, int rotations, int variant) {
        rules::Record record;
        record.start = {seed, 0, rotations, false};
        rules::Round round = record.Begin(rules::Catalogue::Standard());
        std::int64_t ms = 0;
        for (int made = 0; !round.over() && made < 2000; ++made) {
            std::optional<rules::Move> move;
            for (int from = 0; from < rules::Move::kFirstLoose && !move; ++from) {
                const std::vector<rules::Move> drops = round.Drops(from);
                if (!drops.empty())
                    move = drops[static_cast<std::size_t>(variant * 7 + made * 3) % drops.size()];
            }
            for (int slot = 0; slot < 3 && !move && !round.parked(); ++slot) {
                if (round.tray(slot)) move = rules::Move::ParkFrom(slot);
            }
            if (!move || !round.Apply(*move).ok()) break;
            record.moves.push_back({ms += 700, *move});
        }
        record.score = round.score();
        return record;
    }
};

// On each of the server's stores.
class VerifiedOnline : public ::testing::TestWithParam<std::string> {
  protected:
    sdltest::ScratchDir dir;
    std::unique_ptr<RedisProcess> redis =
        GetParam() == "redis" ? std::make_unique<RedisProcess>(dir / "") : nullptr;
    Clock::time_point now = At(25, 10, 0);
    LeaderboardServer server{
        dir / "",
        {"--now", Rfc3339(now), "--daily-secret", "the-games-own-daily-secret-4"},
        redis ? redis->url() : ""};

    void SetUp() override { ASSERT_TRUE(!redis || redis->up()) << "Redis for the store"; }
    std::unique_ptr<eng::Engine> engine;
    app::Player* player = nullptr;
    int launches = 0;

    void TearDown() override { Close(); }

    // A session of the game on the data directory `data`, signed in once the server answers.
    void Launch(const std::string& data) {
        Close();
        const std::filesystem::path place = dir / data;
        std::filesystem::create_directories(place);
        engine = std::make_unique<eng::Engine>();
        engine->log().SetEcho(false);
        engine->SeedRandom(static_cast<std::uint64_t>(++launches));
        engine->SetWallClock([this] { return now; });
        ASSERT_TRUE(engine->prefs().Open(place.string()));
        engine->SetStorageOpener([place](const std::string& name) {
            return std::unique_ptr<eng::DurableStorage>(
                std::make_unique<eng::DurableFile>(place / name));
        });
        std::string why;
        engine->SetServices(eng::services::OpenDefaultServices(
            place, std::nullopt, engine->completions(),
            eng::services::LeaderboardUrl::Parse(server.url(), why),
            [] { return std::make_unique<eng::curl::CurlTransport>(); }));
        app::BuildScene(*engine);
        player = &engine->CreateObject("Player").AddBehaviour<app::Player>();
        engine->StepFrames(3);
    }
    void Close() {
        if (!engine) return;
        engine->Quit();
        engine.reset();
        player = nullptr;
    }
    void SignedIn() {
        ASSERT_TRUE(StepUntilAnswered(*engine, [&] {
            return engine->services().IsSignedIn() &&
                   rounds().ticketsKept() == VerifiedRounds::kTicketsKept;
        })) << "signed in, tickets kept ahead";
    }

    GameUI& ui() { return *GameManager::GameUi(); }
    std::string LogEnd(std::size_t lines = 25) {
        const auto& entries = engine->log().entries();
        std::string out;
        // The board's lines of every move say nothing of the round's way to the server.
        std::size_t taken = 0;
        for (auto it = entries.rbegin(); it != entries.rend() && taken < lines; ++it) {
            if (it->text.find("FromSave") != std::string::npos ||
                it->text.rfind("Adhesion", 0) == 0)
                continue;
            out = it->text.substr(0, 300) + "\n" + out;
            ++taken;
        }
        return out;
    }
    VerifiedRounds& rounds() { return OnlineLeaderBoard::Instance->rounds(); }
    std::string me() { return engine->services().PlayerId(); }
    void Click(eng::Object& target) {
        player->Click(target);
        app::PlayOut(*engine, *player);
    }
    template <class F>
    void Await(F done, int frames, const std::string& what) {
        enginetest::Await(*engine, done, frames, what, kStep);
    }

    // Today's round from the start screen's button, set up and dealt.
    void StartDaily() {
        Click(*ui().startPanel()->FindChild("DailyButton"));
        ASSERT_TRUE(StepUntilAnswered(*engine, [&] {
            return GameManager::PlayingDaily() && GMatrix::matrix()->keeper().InPlay() &&
                   GameManager::GameStart();
        })) << "the daily round dealt";
        engine->StepFrames(3);
    }
    // A hasty player until the round in play is over and its end screen left (the bonus has
    // had its chance, the record is final): through the pointer, each piece onto the first
    // place it fits, parked when it fits nowhere; the built-in player only answers the panels
    // and plays again. The score the game counted.
    std::int64_t PlayOut() {
        auto& bot = engine->CreateObject("AutoPlayer").AddBehaviour<app::AutoPlayer>();
        bot.thinkFrames = 30;  // slow enough to leave the end screen to the test
        bot.movesLeft = 0;
        for (int steps = 0; !ui().endPanel()->activeInHierarchy(); ++steps) {
            if (steps == 20000)
                throw enginetest::WaitTimedOut("a round's end; the log ends:\n" + LogEnd());
            HastyMove();
        }
        // Until the next round is dealt: the one before is over and done with then. Its score
        // is the one on the end screen as it is left, the bonus in.
        bot.thinkFrames = 1;
        std::int64_t score = -1;
        EXPECT_TRUE(StepUntilAnswered(*engine,
                                      [&] {
                                          if (ui().endPanel()->activeInHierarchy())
                                              score = GameManager::Score();
                                          const RoundKeeper& keeper = GMatrix::matrix()->keeper();
                                          return !ui().endPanel()->activeInHierarchy() &&
                                                 keeper.InPlay() && !keeper.round().over() &&
                                                 GameManager::GameStart();
                                      }))
            << "the next round; the log ends:\n"
            << LogEnd();
        engine->DestroyImmediate(bot.gameObject());
        return score;
    }
    // One drop, the first that takes, of a tray piece or the parked one; or a tray piece
    // parked when none fits; or a frame.
    void HastyMove() {
        const RoundKeeper& keeper = GMatrix::matrix()->keeper();
        if (!GameManager::GameStart() || !keeper.InPlay() || keeper.round().over()) {
            engine->Step(kStep);
            return;
        }
        const std::size_t made = keeper.record().moves.size();
        auto piece = [&](int from) -> GShap* {
            if (from < 3) return GMatrix::matrix()->shapCreator->slot(from).get();
            return GMatrix::matrix()->shapStorage->shap.get();
        };
        for (int from = 0; from <= rules::Move::kParked; ++from) {
            for (const rules::Move& drop : keeper.round().Drops(from)) {
                if (!piece(from)) break;
                player->Drop(*piece(from), {drop.x, drop.y});
                app::PlayOut(*engine, *player);
                if (keeper.record().moves.size() > made) return;
            }
        }
        for (int slot = 0; slot < 3 && !keeper.round().parked(); ++slot) {
            if (GShap* tray = piece(slot)) {
                player->Park(*tray);
                app::PlayOut(*engine, *player);
                return;
            }
        }
        engine->Step(kStep);
    }
    // From the round played again, through its settings, home.
    void GoHome() {
        Click(*ui().inGamePanel()->FindChild("SettingsButton"));
        Click(*ui().settingsUi->homeButton);
        Await([&] { return ui().startPanel()->activeInHierarchy(); }, 120, "the start screen");
    }
    void AwaitHandedIn() {
        ASSERT_TRUE(StepUntilAnswered(*engine, [&] { return rounds().waiting() == 0; }))
            << "the finished round handed in; the log ends:\n"
            << LogEnd();
    }

    // The leaderboard screen from the start screen, on a tab, with its board read.
    LeaderboardUi& OpenBoards(const std::string& tab) {
        LeaderboardUi& screen = *ui().leaderboardUi;
        if (!screen.gameObject().activeSelf())
            Click(eng::Found(ui().startPanel()->FindChild("BoardsButton"), "the trophy"));
        Click(eng::Found(screen.gameObject().FindChild("Tab" + tab), "the tab " + tab));
        EXPECT_TRUE(StepUntilAnswered(
            *engine, [&] { return screen.state() != LeaderboardUi::State::Loading; }));
        engine->StepFrames(12);
        return screen;
    }

    json Board(const std::string& board, const std::string& query = "limit=100") {
        return server.Json("GET", kBoards + board + "/scores?" + query);
    }
    // Someone else's daily round, played on the rules model and handed in over HTTP.
    Rival DailyRival(int variant) {
        Rival rival;
        const json made = server.Json("POST", "/v1/production/players", "{}");
        rival.id = made.value("playerId", "");
        rival.token = made.value("token", "");
        const json ticket =
            server.Json("POST", "/v1/production/rounds", R"({"kind":"daily"})", rival.token);
        const rules::Record record = Rival::Play(std::stoull(ticket.value("seed", "0")),
                                                 ticket.value("rotations", 0), variant);
        const auto answer =
            server.Call("PUT", "/v1/production/rounds/" + ticket.value("ticket", ""), record.Text(),
                        rival.token);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return rival;
    }
};

std::vector<std::string> Ids(const std::vector<ListedRow>& rows) {
    std::vector<std::string> ids;
    for (const ListedRow& r : rows) {
        if (r.kind == ListedRow::Kind::Player) ids.push_back(r.row.playerId);
    }
    return ids;
}
std::vector<std::string> Ids(const json& entries) {
    std::vector<std::string> ids;
    for (const json& e : entries) ids.push_back(e.value("playerId", ""));
    return ids;
}

TEST_P(VerifiedOnline, TwoPlayersDailyRoundsMeetOnTodayInOrderWithTheirNeighbours) {
    Launch("ada");
    SignedIn();
    ASSERT_TRUE(rounds().SetName("Ada"));
    const std::string ada = me();
    StartDaily();
    const std::int64_t adaScore = PlayOut();
    AwaitHandedIn();
    ASSERT_GT(adaScore, 0);

    // Others play the day's deal in between, so that Ada and Bo have neighbours of both kinds.
    for (int variant = 0; variant < 14; ++variant) DailyRival(variant);

    // Bo plays the same deal on another device, his first drop elsewhere than Ada's.
    Launch("bo");
    SignedIn();
    const std::string bo = me();
    StartDaily();
    const std::vector<rules::Move> drops = GMatrix::matrix()->keeper().round().Drops(2);
    ASSERT_FALSE(drops.empty());
    player->Drop(eng::Found(GMatrix::matrix()->shapCreator->slot(2).get(), "the third piece"),
                 {drops.back().x, drops.back().y});
    app::PlayOut(*engine, *player);
    ASSERT_EQ(GMatrix::matrix()->keeper().record().moves.size(), 1u) << "Bo's own first drop";
    const std::int64_t boScore = PlayOut();
    AwaitHandedIn();

    const json today = Board("daily");
    ASSERT_EQ(today.value("period", ""), "2026-12-25");
    ASSERT_EQ(today.value("count", 0), 16) << today.dump();
    const std::vector<std::string> order = Ids(today["entries"]);
    for (const json& e : today["entries"]) {
        if (e["playerId"] == ada) {
            EXPECT_EQ(e["score"], adaScore) << "the verified score is the one the game counted";
            EXPECT_EQ(e["name"], "Ada");
        }
        if (e["playerId"] == bo) {
            EXPECT_EQ(e["score"], boScore);
        }
    }

    // What Bo sees, home again: the whole board in the server's order, his own row pinned
    // with its rank, the same five above and below as the server gives around him.
    GoHome();
    LeaderboardUi& screen = OpenBoards("TODAY");
    ASSERT_EQ(screen.state(), LeaderboardUi::State::Ready);
    BoardList& list = *screen.list;
    EXPECT_EQ(Ids(list.rows()), order);
    ASSERT_GE(list.mine(), 0);
    const ListedRow& mine = list.rows()[static_cast<std::size_t>(list.mine())];
    EXPECT_EQ(mine.row.playerId, bo);
    EXPECT_EQ(mine.row.score, boScore);
    EXPECT_EQ(mine.row.name, rounds().Name()) << "a player with no name of his own is listed "
                                                 "by the name the game gives him";
    const auto at = std::find(order.begin(), order.end(), bo) - order.begin();
    EXPECT_EQ(mine.row.rank, at + 1);
    const json around =
        server.Json("GET", kBoards + "daily/scores?around=me&n=5", "", "");  // no token: refused
    EXPECT_FALSE(around.contains("entries"));
    const std::string boToken = json::parse(enginetest::ReadFile(
        dir / "bo/leaderboard-player.json"))[server.url() + " production"]["token"];
    const json neighbours = server.Json("GET", kBoards + "daily/scores?around=me&n=5", "", boToken);
    const auto first = std::max<std::ptrdiff_t>(0, at - 5);
    const auto last = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(order.size()), at + 6);
    EXPECT_EQ(Ids(neighbours["entries"]),
              std::vector<std::string>(order.begin() + first, order.begin() + last));
    EXPECT_EQ(neighbours["me"]["rank"], at + 1);

    // Ada, back the next time she plays: her best of today and its rank on the daily button.
    Launch("ada");
    SignedIn();
    const auto adaAt = std::find(order.begin(), order.end(), ada) - order.begin();
    const std::string standing =
        "TODAY'S BEST " + std::to_string(adaScore) + "  #" + std::to_string(adaAt + 1);
    DailyButton& daily = *engine->FindFirst<DailyButton>();
    ASSERT_TRUE(StepUntilAnswered(*engine, [&] { return daily.caption->text == standing; }))
        << daily.caption->text << " instead of " << standing;
    LeaderboardUi& hers = OpenBoards("TODAY");
    EXPECT_EQ(Ids(hers.list->rows()), order);
    ASSERT_GE(hers.list->mine(), 0);
    EXPECT_EQ(hers.list->rows()[static_cast<std::size_t>(hers.list->mine())].row.name, "Ada");
}

TEST_P(VerifiedOnline, RoundsPlayedOfflineReachTheBoardsWhenTheServerIsBack) {
    Launch("ada");
    SignedIn();
    const std::string ada = me();
    server.Stop();
    Click(*ui().startPanel()->FindChild("PlayButton"));
    ASSERT_TRUE(StepUntilAnswered(*engine, [&] { return GameManager::GameStart(); }));
    const std::int64_t first = PlayOut();
    const std::int64_t second = PlayOut();  // the built-in player played again
    EXPECT_EQ(rounds().waiting(), 2u) << "kept in " << VerifiedRounds::kPendingFile;
    Close();

    server.Start();
    Launch("ada");
    SignedIn();
    AwaitHandedIn();
    const json best = Board("best");
    ASSERT_EQ(best["entries"].size(), 1u) << best.dump();
    EXPECT_EQ(best["entries"][0]["playerId"], ada);
    EXPECT_EQ(best["entries"][0]["score"], std::max(first, second)) << "the better of the two";
    EXPECT_EQ(Board("weekly")["entries"][0]["score"], std::max(first, second));
    EXPECT_EQ(Board("daily").value("count", -1), 0) << "own rounds are not the day's";
}

TEST_P(VerifiedOnline, ARecordChangedOnTheDiskIsRefusedWithTheReasonAndNeverSentAgain) {
    Launch("ada");
    SignedIn();
    server.Stop();
    Click(*ui().startPanel()->FindChild("PlayButton"));
    ASSERT_TRUE(StepUntilAnswered(*engine, [&] { return GameManager::GameStart(); }));
    const std::int64_t score = PlayOut();
    Close();

    // The waiting round's claimed score raised by one.
    const std::string pending = dir / (std::string("ada/") + VerifiedRounds::kPendingFile);
    json line = json::parse(enginetest::ReadFile(pending));
    ASSERT_EQ(line["record"]["score"], score);
    line["record"]["score"] = score + 1;
    std::ofstream(pending) << line.dump() << "\n";

    server.Start();
    Launch("ada");
    SignedIn();
    AwaitHandedIn();
    EXPECT_TRUE(engine->log().Contains(
        "Round refused by the leaderboard: the leaderboard answered 422: the score claimed is "
        "not the one the moves give"))
        << LogEnd();
    EXPECT_EQ(Board("best").value("count", -1), 0);
    Launch("ada");
    SignedIn();
    engine->StepFrames(30);
    EXPECT_FALSE(engine->log().Contains("Round refused")) << "sent once";
}

TEST_P(VerifiedOnline, TheDayRollsOverAndYesterdaysBoardIsAnArchive) {
    Launch("ada");
    SignedIn();
    StartDaily();
    const std::int64_t score = PlayOut();
    AwaitHandedIn();
    Close();

    now = At(26, 0, 0) + std::chrono::seconds(30);
    server.Restart({"--now", Rfc3339(now)});
    Launch("ada");
    SignedIn();
    LeaderboardUi& screen = OpenBoards("TODAY");
    EXPECT_EQ(screen.state(), LeaderboardUi::State::Empty) << "a new day, a new board";
    EXPECT_EQ(Board("daily").value("period", ""), "2026-12-26");
    const json yesterday = Board("daily", "limit=10&date=2026-12-25");
    ASSERT_EQ(yesterday["entries"].size(), 1u) << yesterday.dump();
    EXPECT_EQ(yesterday["entries"][0]["score"], score);
    EXPECT_EQ(Board("weekly")["entries"][0]["score"], score) << "the week goes on";
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifiedOnline, ::testing::Values("sqlite", "redis"),
                         [](const auto& store) { return store.param; });

}  // namespace
