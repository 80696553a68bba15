#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "fake_http_server.h"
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
        int delayMs;
        ScoreReports::Finished finished;
    };
    std::vector<Sent> sent;
    ScoreReports reports{[this](const std::string& board, double score, int delayMs,
                                ScoreReports::Finished finished) {
        sent.push_back({board, score, delayMs, std::move(finished)});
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

// A report refused for now (429) goes again after Retry-After, with the newest value and
// the older reports' completions still waiting; only the last outcome reaches them.
TEST(ScoreReports, ARefusalForNowIsSentAgainLaterWithTheNewestValue) {
    HeldReports h;
    const ServiceError later{ServiceError::Kind::Request, "429", 2};
    h.reports.Report("scores", 10, h.Note("a"));
    h.reports.Report("scores", 20, h.Note("b"));
    h.End(0);  // 10 answered; 20 goes next
    ASSERT_EQ(h.sent.size(), 2u);
    h.reports.Report("scores", 30, h.Note("c"));
    h.End(1, later);
    EXPECT_EQ(h.log, (std::vector<std::string>{})) << "nobody hears of the refusal";
    ASSERT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.sent[2].score, 30) << "the newest value, not the refused one";
    EXPECT_EQ(h.sent[2].delayMs, 2000);
    h.reports.Report("scores", 40, h.Note("d"));
    h.reports.Report("scores", 35, h.Note("e"));
    EXPECT_EQ(h.sent.size(), 3u) << "one in flight, one waiting";
    h.End(2, later);
    ASSERT_EQ(h.sent.size(), 4u);
    EXPECT_EQ(h.sent[3].score, 40);
    h.End(3);
    EXPECT_EQ(h.log, (std::vector<std::string>{"a:ok", "b:ok", "c:ok", "d:ok", "e:ok"}));
    // A server that keeps refusing is given up on after a few tries.
    h.reports.Report("scores", 50, h.Note("f"));
    for (int i = 0; i <= ScoreReports::kMostResends; ++i) h.End(h.sent.size() - 1, later);
    EXPECT_EQ(h.sent.size(), 5u + ScoreReports::kMostResends);
    EXPECT_EQ(h.log.back(), "f:failed");
    EXPECT_FALSE(h.reports.inFlight("scores"));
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

// A server that answers 200 MB: the transport stops at 64 KiB and the call fails, with the
// game's memory untouched and its main loop never parsing what came.
TEST_F(HttpServicesTest, AnAnswerTooLargeIsARequestFailure) {
    FakeHttpServer huge([](int fd, const std::string&, const std::atomic<bool>& stop) {
        FakeHttpServer::Write(fd, "HTTP/1.1 201 Created\r\nContent-Length: 209715200\r\n\r\n");
        const std::string block(65536, 'x');
        for (int i = 0; i < 3200 && !stop; ++i) {
            if (!FakeHttpServer::Write(fd, block)) return;
        }
    });
    auto s = Open(huge.url(), "");
    auto error = SignIn(*s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ServiceError::Kind::Request);
    EXPECT_NE(error->message.find("larger than 64 KiB"), std::string::npos) << error->message;
    EXPECT_FALSE(s->IsSignedIn());
}

// Before the services are initialised there is no environment to read a board of: the read
// is refused as such, and nothing is asked of the server.
TEST_F(HttpServicesTest, ABoardReadBeforeTheStartIsRefusedWithoutARequest) {
    std::atomic<int> asked{0};
    FakeHttpServer server([&](int, const std::string&, const std::atomic<bool>&) { ++asked; });
    auto s = Open(server.url(), "");
    auto error = Wait([&](auto d) { s->GetBoard("daily", 10, [d](auto e, auto) { d(e); }); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ServiceError::Kind::Request);
    EXPECT_EQ(error->message, "services not initialised");
    EXPECT_EQ(asked, 0);
}

// A server that takes the connection and says nothing: every call a player waits on gives up
// after its couple of seconds.
TEST_F(HttpServicesTest, ASilentServerFailsFastOnEveryCallAPlayerWaitsOn) {
    FakeHttpServer silent([](int, const std::string&, const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    auto s = Open(silent.url(), "");
    auto start = std::chrono::steady_clock::now();
    auto error = SignIn(*s);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ServiceError::Kind::Request);
    EXPECT_LT(seconds, 4.0) << "a sign-up that hangs fails within its time";
    EXPECT_GE(seconds, 1.5) << "after its time, not before";
}

// Whatever a sign-up answers that is not the server's kind of credential is not kept: an id
// of 1 to 64 of the id alphabet, a token of 64 hex digits.
TEST_F(HttpServicesTest, ASignUpAnswerIsCheckedBeforeItIsKept) {
    const std::string token(64, 'a');
    const std::vector<std::string> answers{
        R"({"playerId":")" + std::string(65, 'p') + R"(","token":")" + token + R"("})",
        R"({"playerId":"p/../x","token":")" + token + R"("})",
        R"({"playerId":"","token":")" + token + R"("})",
        R"({"playerId":"p1","token":")" + std::string(63, 'a') + R"("})",
        R"({"playerId":"p1","token":")" + std::string(64, 'A') + R"("})",
        R"({"playerId":"p1","token":")" + std::string(64, 'g') + R"("})",
        R"({"playerId":7,"token":")" + token + R"("})",
        R"(["p1"])",
    };
    for (const std::string& answer : answers) {
        FakeHttpServer planting([&](int fd, const std::string&, const std::atomic<bool>&) {
            FakeHttpServer::Write(fd, FakeHttpServer::Json(201, answer));
        });
        sdltest::ScratchDir data;
        auto s = Open(planting.url(), data / "");
        auto error = SignIn(*s);
        EXPECT_TRUE(error) << answer;
        EXPECT_FALSE(s->IsSignedIn()) << answer;
        StepUntilAnswered(
            engine, [] { return false; }, 0.1);
        EXPECT_FALSE(std::filesystem::exists(data / "leaderboard-player.json")) << answer;
    }
}

// A kept player the server could never have made (a 3 MB id, a short token) is set aside
// and a new one signed up, instead of failing every sign-in.
TEST_F(HttpServicesTest, AnUnusableKeptPlayerIsReplacedByANewSignUp) {
    LeaderboardServer server(dir / "");
    std::filesystem::create_directories(dir / "data");
    for (const std::string& kept : {R"({"playerId":")" + std::string(3 << 20, 'p') +
                                        R"(","token":")" + std::string(64, 'a') + R"("})",
                                    std::string(R"({"playerId":"p1","token":"abc"})")}) {
        nlohmann::json file{{server.url() + " dev", nlohmann::json::parse(kept)}};
        std::ofstream(dir / "data/leaderboard-player.json") << file.dump();
        auto s = Open(server.url(), dir / "data");
        ASSERT_FALSE(SignIn(*s));
        EXPECT_TRUE(s->IsSignedIn());
        EXPECT_LE(s->PlayerId().size(), 64u);
        EXPECT_GE(engine.log().Count("The kept leaderboard player is unusable; signing up afresh"),
                  1);
    }
}

// A server that refuses reports for a moment (429 with Retry-After) still ends holding the
// last score: the refused report goes again later with the newest value.
TEST_F(HttpServicesTest, ReportsRefusedForNowEndWithTheNewestScoreOnTheBoard) {
    LeaderboardServer server(dir / "", {"--writes-per-second", "1"});  // a burst of 2
    auto s = Open(server.url(), dir / "data");
    ASSERT_FALSE(SignIn(*s));
    int completed = 0, failed = 0;
    for (int score = 1; score <= 8; ++score) {
        s->AddPlayerScore("scores", score * 100, [&](std::optional<ServiceError> e) {
            ++completed;
            failed += e.has_value();
        });
        StepUntilAnswered(
            engine, [] { return false; }, 0.05);
    }
    ASSERT_TRUE(StepUntilAnswered(
        engine, [&] { return completed == 8; }, 10));
    EXPECT_EQ(failed, 0) << "no report was dropped for the refusal";
    auto standing = Entry(*s);
    ASSERT_TRUE(standing.entry);
    EXPECT_EQ(standing.entry->score, 800);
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
