#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "leaderboard_server.h"
#include "platform/services/HttpServices.h"
#include "platform/services/ScoreReports.h"
#include "sdl_test_util.h"

namespace {

using eng::services::ScoreReports;
using eng::services::ServiceError;

// A sender that holds every report until the test ends it.
struct HeldReports {
    struct Sent {
        std::string board;
        double score;
        ScoreReports::Finished finished;
    };
    std::vector<Sent> sent;
    ScoreReports reports{
        [this](const std::string& board, double score, ScoreReports::Finished finished) {
            sent.push_back({board, score, std::move(finished)});
        }};
    std::vector<std::string> log;
    eng::services::Done Note(const std::string& name) {
        return [this, name](std::optional<ServiceError> e) {
            log.push_back(name + (e ? ":failed" : ":ok"));
        };
    }
    void End(size_t i, std::optional<ServiceError> error = std::nullopt) {
        auto finished = std::move(sent[i].finished);
        finished(error);
    }
};

TEST(ScoreReports, OneInFlightTheNewestWaitsAndEveryCompletionRunsWithIt) {
    HeldReports h;
    h.reports.Report("scores", 10, h.Note("a"));
    h.reports.Report("scores", 20, h.Note("b"));
    h.reports.Report("scores", 30, h.Note("c"));
    h.reports.Report("scores", 25, h.Note("d"));  // later but lower: 30 still goes
    ASSERT_EQ(h.sent.size(), 1u) << "one request in flight";
    EXPECT_EQ(h.sent[0].score, 10);
    h.End(0);
    EXPECT_TRUE(h.log.empty()) << "a newer value waits: nobody completes on the older one";
    ASSERT_EQ(h.sent.size(), 2u);
    EXPECT_EQ(h.sent[1].score, 30) << "the waiting values collapse into one request";
    h.reports.Report("scores", 40, h.Note("e"));
    h.End(1);
    EXPECT_TRUE(h.log.empty());
    ASSERT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.sent[2].score, 40);
    h.End(2);
    EXPECT_EQ(h.log, (std::vector<std::string>{"a:ok", "b:ok", "c:ok", "d:ok", "e:ok"}));
    EXPECT_FALSE(h.reports.inFlight("scores"));
    EXPECT_EQ(h.sent.size(), 3u) << "five reports, three requests";
}

TEST(ScoreReports, TheOutcomeOfTheNewestRequestIsEveryonesAndBoardsAreApart) {
    HeldReports h;
    h.reports.Report("scores", 1, h.Note("a"));
    h.reports.Report("weekly", 1, h.Note("w"));
    ASSERT_EQ(h.sent.size(), 2u) << "each leaderboard has its own request in flight";
    h.reports.Report("scores", 2, h.Note("b"));
    h.End(0, ServiceError{ServiceError::Kind::Request, "down"});  // the older one fails
    ASSERT_EQ(h.sent.size(), 3u);
    h.End(2, ServiceError{ServiceError::Kind::Request, "down"});
    EXPECT_EQ(h.log, (std::vector<std::string>{"a:failed", "b:failed"}));
    h.End(1);
    EXPECT_EQ(h.log.back(), "w:ok");
    // A completion that reports again starts a fresh request.
    h.reports.Report("scores", 5, [&](std::optional<ServiceError>) {
        h.reports.Report("scores", 6, h.Note("again"));
    });
    h.End(3);
    ASSERT_EQ(h.sent.size(), 5u);
    EXPECT_EQ(h.sent[4].score, 6);
    h.End(4);
    EXPECT_EQ(h.log.back(), "again:ok");
}

// The HTTP backend against our server, through the engine's main loop.
class HttpServicesTest : public ::testing::Test {
  protected:
    sdltest::ScratchDir dir;
    eng::Engine engine;

    std::unique_ptr<eng::services::HttpServices> Open(const std::string& url,
                                                      const std::string& data) {
        std::string why;
        auto address = eng::services::LeaderboardUrl::Parse(url, why);
        EXPECT_TRUE(address) << why;
        return std::make_unique<eng::services::HttpServices>(
            *address, std::make_unique<eng::curl::CurlTransport>(), data, engine.completions());
    }
    // Runs one call to its completion; answers its error.
    template <class Call>
    std::optional<ServiceError> Wait(Call call) {
        bool done = false;
        std::optional<ServiceError> error;
        call([&](std::optional<ServiceError> e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(StepUntilAnswered(engine, [&] { return done; }));
        return error;
    }
    std::optional<ServiceError> SignIn(eng::services::HttpServices& s) {
        if (auto e = Wait([&](auto d) { s.Initialize("dev", d); })) return e;
        return Wait([&](auto d) { s.SignInAnonymously(d); });
    }
    eng::services::PlayerStanding Entry(eng::services::HttpServices& s,
                                        std::optional<ServiceError>* error = nullptr) {
        eng::services::PlayerStanding standing;
        auto e = Wait([&](auto d) {
            s.GetPlayerEntry("scores", [&, d](auto err, auto got) {
                standing = got;
                d(err);
            });
        });
        if (error) *error = e;
        return standing;
    }
};

TEST_F(HttpServicesTest, ThePlayerIsKeptInAUserOnlyFileAndCheckedAtTheNextSignIn) {
    LeaderboardServer server(dir / "");
    std::string id;
    {
        auto s = Open(server.url(), dir / "data");
        ASSERT_FALSE(SignIn(*s));
        id = s->PlayerId();
        ASSERT_FALSE(id.empty());
    }
    StepUntilAnswered(
        engine, [&] { return std::filesystem::exists(dir / "data/leaderboard-player.json"); });
    struct stat info {};
    ASSERT_EQ(stat((dir / "data/leaderboard-player.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the token is the user's only";
    auto kept = nlohmann::json::parse(enginetest::ReadFile(dir / "data/leaderboard-player.json"));
    EXPECT_EQ(kept[server.url() + " dev"]["playerId"], id);

    auto again = Open(server.url() + "/", dir / "data");
    ASSERT_FALSE(SignIn(*again));
    EXPECT_EQ(again->PlayerId(), id) << "the same player, not a new sign-up";
    EXPECT_EQ(server.Json("GET", "/v1/dev/leaderboards/scores/scores")["count"], 0);

    // A server that does not know the player (its store was lost): a new one is made.
    server.Stop();
    std::filesystem::remove(dir / "scores.db");
    server.Start();
    auto moved = Open(server.url(), dir / "data");
    ASSERT_FALSE(SignIn(*moved));
    EXPECT_NE(moved->PlayerId(), id);
    EXPECT_EQ(engine.log().Count("The leaderboard refused the kept player; signing up afresh"), 1);
}

TEST_F(HttpServicesTest, ReportsAreFetchedBackAndAStopOrARefusalIsTheRightFailure) {
    LeaderboardServer server(dir / "");
    auto s = Open(server.url(), dir / "data");
    ASSERT_FALSE(SignIn(*s));
    EXPECT_TRUE(Entry(*s).leaderboardEmpty);
    // Twenty reports in one frame: every completion runs, the board ends at the highest.
    int completed = 0;
    for (int i = 1; i <= 20; ++i) {
        s->AddPlayerScore("scores", i * 10, [&](std::optional<ServiceError> e) {
            EXPECT_FALSE(e);
            ++completed;
        });
    }
    ASSERT_TRUE(StepUntilAnswered(engine, [&] { return completed == 20; }));
    auto standing = Entry(*s);
    ASSERT_TRUE(standing.entry);
    EXPECT_EQ(standing.entry->score, 200);
    EXPECT_EQ(standing.entry->playerId, s->PlayerId());
    std::vector<eng::services::ScoreEntry> top;
    Wait([&](auto d) {
        s->GetScores("scores", 10, [&, d](auto e, auto got) {
            top = got;
            d(e);
        });
    });
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].score, 200);

    server.Stop();
    std::optional<ServiceError> error;
    Entry(*s, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ServiceError::Kind::Request) << error->message;
    EXPECT_TRUE(s->IsSignedIn()) << "an unreachable server is no refusal";

    // Back with a store that never heard of this player: the token is refused.
    std::filesystem::remove(dir / "scores.db");
    server.Start();
    Entry(*s, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ServiceError::Kind::Authentication) << error->message;
    EXPECT_FALSE(s->IsSignedIn()) << "the next fetch starts the services again";
}

TEST(LeaderboardUrl, OnlyAPlainHttpAddressIsTaken) {
    struct Case {
        const char* text;
        const char* base;  // nullptr: refused
    } cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://scores.example.org", "https://scores.example.org"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://[::1]:9000/game", "http://[::1]:9000/game"},
        {"ftp://127.0.0.1", nullptr},
        {"127.0.0.1:8080", nullptr},
        {"http://", nullptr},
        {"http://:8080", nullptr},
        {"http://host:0", nullptr},
        {"http://host:65536", nullptr},
        {"http://host:80x", nullptr},
        {"http://user:pw@host", nullptr},
        {"http://host/a?b=c", nullptr},
        {"http://host/../x", nullptr},
        {"http://ho st", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string why;
        auto url = eng::services::LeaderboardUrl::Parse(c.text, why);
        if (c.base) {
            ASSERT_TRUE(url) << c.text << ": " << why;
            EXPECT_EQ(url->base, c.base);
        } else {
            EXPECT_FALSE(url) << c.text;
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
}

}  // namespace
