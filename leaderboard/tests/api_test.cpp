/*
 * Runs the real server inside the test process and talks to it over HTTP, checking statuses,
 * headers, bodies and what was stored afterwards. A test picks its settings and calls Start, which
 * runs the service on a thread of its own and returns once it answers; TearDown drains it and
 * joins the thread. The tests of write limits run over SQLite and over Redis, through a derived
 * fixture that sets the store's address before Start. The last test needs no server: it drives the
 * rate limiter directly with times it makes up.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "RateLimiter.h"
#include "Service.h"
#include "test_support.h"

namespace {

using lbtest::ApiClient;
using lbtest::Credential;

// A server in this process over a fresh SQLite file (or the store a derived fixture sets).
class ApiTest : public ::testing::Test {
  protected:
    // Each test calls this itself, so that it can pass its own limits; the port, store and thread
    // count given are overwritten here. An ASSERT that fails in here leaves this helper but not
    // the test that called it.
    void Start(lb::Settings settings = {}) {
        // With port 0 the system picks a free port, so tests running side by side do not collide;
        // Bind tells which one it was.
        settings.port = 0;
        // The / binds tighter than the +, so the file's path is built first and the prefix put
        // before it.
        settings.store = store_.empty() ? "sqlite:" + dir_ / "scores.db" : store_;
        settings.threads = 2;
        settings_ = settings;
        service_ = std::make_unique<lb::Service>(settings_);
        port_ = service_->Bind();
        ASSERT_GT(port_, 0);
        // Run blocks until the service is drained, so it needs its own thread while the test sends
        // requests.
        thread_ = std::thread([this] { service_->Run(); });
        client_ = std::make_unique<ApiClient>(port_);
        ASSERT_TRUE(lbtest::WaitFor([&] { return Health() == 200; }));
    }
    void TearDown() override {
        // There is no service when the test never got as far as Start, for example after a failed
        // SetUp.
        if (!service_) return;
        // Draining has to come first: it lets Run return, and the join would otherwise wait
        // forever. The join cannot be left out either, as destroying a thread still joinable ends
        // the whole process.
        service_->Drain();
        thread_.join();
    }
    // 0 stands for no response at all, so WaitFor can go on asking while the server comes up.
    int Health() {
        auto res = client_->http().Get("/health");
        return res ? res->status : 0;
    }
    ApiClient& api() { return *client_; }
    // Answers -1 for a player without an entry. No stored score can be mistaken for it, since the
    // server refuses negative ones.
    long long ScoreOf(const Credential& c) {
        auto res = api().Entry(c);
        auto body = nlohmann::json::parse(res->body);
        return body["entry"].is_null() ? -1 : body["entry"]["score"].get<long long>();
    }

    lb::Settings settings_;
    // Empty means a fresh SQLite file; a derived fixture has to set it before Start reads it.
    std::string store_;
    lbtest::TempDir dir_;
    // Declared after the settings and the directory, so it is destroyed before them and the
    // database file does not vanish under a live service.
    std::unique_ptr<lb::Service> service_;
    std::thread thread_;
    std::unique_ptr<ApiClient> client_;
    int port_ = 0;
};

TEST_F(ApiTest, ASignedUpPlayerReportsAndReadsTheirEntry) {
    Start();
    auto alice = api().SignUp();
    auto bob = api().SignUp();
    ASSERT_TRUE(alice && bob);
    EXPECT_NE(alice->playerId, bob->playerId);
    EXPECT_EQ(alice->token.size(), 64u);
    EXPECT_EQ(ScoreOf(*alice), -1);
    auto put = api().PutScore(*alice, 500);
    ASSERT_EQ(put->status, 200);
    EXPECT_EQ(nlohmann::json::parse(put->body)["score"], 500);
    api().PutScore(*bob, 700);
    // Lower than alice's 500, so it must change nothing: she stays at 500, second to bob's 700.
    api().PutScore(*alice, 200);
    auto entry = nlohmann::json::parse(api().Entry(*alice)->body);
    EXPECT_EQ(entry["entry"]["score"], 500) << "the highest is kept";
    EXPECT_EQ(entry["entry"]["rank"], 2);
    EXPECT_EQ(entry["count"], 2);
    auto top = api().Top(1);
    ASSERT_EQ(top["entries"].size(), 1u);
    EXPECT_EQ(top["entries"][0]["playerId"], bob->playerId);
    EXPECT_EQ(top["entries"][0].size(), 3u) << "an entry carries id, score and rank, no token";
    // 1000 is the highest limit taken (1001 is refused below); a limit beyond the board's size
    // answers the two entries there are.
    EXPECT_EQ(api().Top(1000)["entries"].size(), 2u);
}

TEST_F(ApiTest, NoTokenButThePlayersOwnWritesTheirScore) {
    Start();
    auto alice = api().SignUp();
    auto bob = api().SignUp();
    api().PutScore(*alice, 100);
    std::string forged(64, 'a');
    std::string stale = alice->token;
    // Picks a digit that differs from the one there, whatever it was, so the copy can never equal
    // the real token.
    stale[10] = stale[10] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        Credential as;
    } cases[] = {
        {"bob's token on alice's entry", {alice->playerId, bob->token}},
        {"a forged token", {alice->playerId, forged}},
        {"a token one digit off", {alice->playerId, stale}},
        {"no token", {alice->playerId, ""}},
        {"an uppercase copy",
         {alice->playerId,
          [&] {
              // Hex digits mean the same in either case, but a token is compared as text, so the
              // copy must be refused.
              std::string t = alice->token;
              for (char& c : t) c = static_cast<char>(std::toupper(c));
              return t;
          }()}},
        {"the token with more after it", {alice->playerId, alice->token + "00"}},
        {"alice's token for an unknown player", {"p0123", alice->token}},
    };
    // The attempts carry 999999, far above alice's 100: since the higher score is kept, one that
    // got through would show in the final reads.
    for (const auto& c : cases) {
        auto res = api().PutScore(c.as, 999999);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, 401) << c.what;
        EXPECT_EQ(res->header("WWW-Authenticate"), "Bearer") << c.what;
        EXPECT_TRUE(nlohmann::json::parse(res->body).contains("error")) << c.what;
        EXPECT_EQ(api().Entry(c.as)->status, 401) << c.what << " cannot read the entry";
    }
    // The token is the right one but lacks the Bearer scheme before it, which is enough for a 401.
    auto noScheme = api().http().Send("PUT", api().ScorePath("scores", alice->playerId),
                                      "{\"score\":5}", {{"Authorization", alice->token}});
    EXPECT_EQ(noScheme->status, 401);
    EXPECT_EQ(ScoreOf(*alice), 100);
    EXPECT_EQ(ScoreOf(*bob), -1);
    EXPECT_EQ(api().PutScore(*alice, 150)->status, 200) << "the server goes on serving";
    EXPECT_EQ(ScoreOf(*alice), 150);
}

TEST_F(ApiTest, EveryMalformedRequestGetsItsRefusalAsJson) {
    Start();
    auto me = api().SignUp();
    // A known score to compare with once the refusals are done.
    api().PutScore(*me, 42);
    const std::string path = api().ScorePath("scores", me->playerId);
    // The numbers sit at edges: 9007199254740993 is 2^53 + 1, the first integer a double cannot
    // hold; 18446744073709551616 is 2^64, one past the unsigned 64-bit range; 1e400 overflows a
    // double. Limits 0 and 1001 lie just outside 1 to 1000. A PUT to the weekly board gets 405
    // where the unknown monthly one gets 404: the first path exists but takes no PUT.
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        int status;
    } cases[] = {
        {"PUT", path, "", 400},
        {"PUT", path, "{", 400},
        {"PUT", path, "not json", 400},
        {"PUT", path, "[1,2]", 400},
        {"PUT", path, "42", 400},
        {"PUT", path, "{}", 400},
        {"PUT", path, R"({"score":"42"})", 400},
        {"PUT", path, R"({"score":null})", 400},
        {"PUT", path, R"({"score":true})", 400},
        {"PUT", path, R"({"score":[1]})", 400},
        {"PUT", path, R"({"score":-1})", 400},
        {"PUT", path, R"({"score":-0.5})", 400},
        {"PUT", path, R"({"score":1.5})", 400},
        {"PUT", path, R"({"score":NaN})", 400},
        {"PUT", path, R"({"score":Infinity})", 400},
        {"PUT", path, R"({"score":1e400})", 400},
        {"PUT", path, R"({"score":9007199254740993})", 400},
        {"PUT", path, R"({"score":18446744073709551616})", 400},
        {"PUT", path, R"({"score":1e300})", 400},
        {"PUT", path, "{\"score\":1,\"pad\":\"" + std::string(2000, 'x') + "\"}", 413},
        {"PUT", "/v1/staging/leaderboards/scores/scores/" + me->playerId, R"({"score":1})", 404},
        {"PUT", "/v1/dev/leaderboards/monthly/scores/" + me->playerId, R"({"score":1})", 404},
        {"PUT", "/v1/dev/leaderboards/weekly/scores/" + me->playerId, R"({"score":1})", 405},
        {"PUT", "/v1/dev/leaderboards/scores/scores/bad%20id", R"({"score":1})", 400},
        {"PUT", "/v1/dev/leaderboards/scores/scores/" + std::string(65, 'a'), R"({"score":1})",
         400},
        {"PUT", "/v1/dev/leaderboards/scores/scores/a.b", R"({"score":1})", 400},
        {"GET", "/v1/dev/leaderboards/scores/scores?limit=0", "", 400},
        {"GET", "/v1/dev/leaderboards/scores/scores?limit=1001", "", 400},
        {"GET", "/v1/dev/leaderboards/scores/scores?limit=-5", "", 400},
        {"GET", "/v1/dev/leaderboards/scores/scores?limit=ten", "", 400},
        {"GET", "/v1/dev/leaderboards/scores/scores?limit=99999999999999999999", "", 400},
        {"GET", "/v1/nowhere/leaderboards/scores/scores", "", 404},
        {"POST", "/v1/staging/players", "", 404},
        {"GET", "/v2/dev/players", "", 404},
        {"DELETE", path, "", 405},
        {"POST", path, R"({"score":1})", 405},
        {"PUT", "/v1/dev/leaderboards/scores/scores", R"({"score":1})", 405},
        {"GET", "/v1/dev/players", "", 405},
        {"GET", "/v1/dev/leaderboards/scores/scores/", "", 404},
        {"GET", "/v1/dev/leaderboards//scores/x", "", 404},
        {"PUT", "/v1/dev/leaderboards/scores/scores/a%0ab", R"({"score":1})", 400},
    };
    for (const auto& c : cases) {
        // Sent with the player's valid token, so that a refusal comes from the request's form and
        // not from its credentials.
        auto res = api().http().Send(c.method, c.path, c.body, ApiClient::Auth(me->token));
        ASSERT_TRUE(res) << c.method << " " << c.path << " " << c.body.substr(0, 60);
        EXPECT_EQ(res->status, c.status)
            << c.method << " " << c.path << " " << c.body.substr(0, 60);
        // With exceptions turned off, a body that is not JSON parses to a discarded value, which
        // fails the check below and names the case instead of throwing.
        auto body = nlohmann::json::parse(res->body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body.contains("error"))
            << c.method << " " << c.path << ": " << res->body;
    }
    // A 405 must name the methods the path does take.
    EXPECT_EQ(api().http().Send("DELETE", path)->header("Allow"), "PUT, GET, OPTIONS");
    EXPECT_EQ(ScoreOf(*me), 42) << "nothing refused was written";
    EXPECT_EQ(Health(), 200);
    // The largest score accepted, one below the refused 9007199254740993: up to here a double
    // holds every integer exactly, so clients reading JSON numbers as doubles lose nothing.
    EXPECT_EQ(api().PutScore(*me, 9007199254740992LL)->status, 200) << "2^53 itself is taken";
    EXPECT_EQ(ScoreOf(*me), 9007199254740992LL);
}

// The write limits on both stores: Redis checks a token and writes in one call.
class ApiLimitsTest : public ApiTest, public ::testing::WithParamInterface<std::string> {
  protected:
    // Runs before the test's body and so before Start, which finds the Redis address in store_.
    // For "sqlite" store_ stays empty and Start falls back to a file.
    void SetUp() override {
        if (GetParam() != "redis") return;
        redis_ = std::make_unique<lbtest::RedisServer>();
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(redis_->up()) << "redis-server did not start";
        store_ = redis_->url();
    }
    // Drained before Redis goes.
    void TearDown() override {
        ApiTest::TearDown();
        // Members of a derived class are destroyed before those of its base, so redis_ would go
        // first while the service still held its connections. Resetting the service here turns
        // that order round.
        service_.reset();
    }
    std::unique_ptr<lbtest::RedisServer> redis_;
};

// Runs every TEST_P of this fixture twice, once per store.
INSTANTIATE_TEST_SUITE_P(Stores, ApiLimitsTest, ::testing::Values("sqlite", "redis"));

TEST_P(ApiLimitsTest, SignUpsAndWritesAreRateLimited) {
    lb::Settings settings;
    settings.signupsPerMinute = 3;
    settings.writesPerSecond = 2;  // a burst of 4 per player
    Start(settings);
    std::vector<Credential> players;
    // Uses up the three sign-ups a minute, so the next one must be refused.
    for (int i = 0; i < 3; ++i) players.push_back(*api().SignUp());
    auto refused = api().http().Send("POST", "/v1/dev/players");
    EXPECT_EQ(refused->status, 429);
    EXPECT_FALSE(refused->header("Retry-After").empty());
    int accepted = 0;
    // The burst of 4 goes through and the other six are refused. The count relies on the ten
    // requests being quick: at 2 a second, another write is earned after half a second.
    for (int i = 0; i < 10; ++i) accepted += api().PutScore(players[0], i)->status == 200;
    EXPECT_EQ(accepted, 4) << "the player's burst";
    EXPECT_EQ(api().PutScore(players[1], 7)->status, 200) << "another player is not held up";
}

// Behind a proxy every client shares the proxy's address; only from a trusted proxy is
// X-Forwarded-For read, and then its right-most hop that is not a proxy is the client.
TEST_F(ApiTest, LimitsApplyToTheClientATrustedProxyNames) {
    lb::Settings settings;
    settings.signupsPerMinute = 2;
    // The test's own address, so the server takes this client for a trusted proxy and reads the
    // header it sends.
    settings.trustedProxies = {*lb::Cidr::Parse("127.0.0.1")};
    Start(settings);
    auto signUp = [&](const std::string& forwarded) {
        return api()
            .http()
            .Send("POST", "/v1/dev/players", "", {{"X-Forwarded-For", forwarded}})
            ->status;
    };
    EXPECT_EQ(signUp("198.51.100.1"), 201);
    EXPECT_EQ(signUp("198.51.100.1"), 201);
    EXPECT_EQ(signUp("198.51.100.1"), 429);
    EXPECT_EQ(signUp("6.6.6.6, 198.51.100.1"), 429) << "a forged hop changes nothing";
    EXPECT_EQ(signUp("198.51.100.2"), 201) << "another client behind the same proxy";
    // The connection comes from loopback, which may read metrics when it speaks for itself, as
    // MetricsCountWhatHappened does; here the client named in the header decides.
    auto metrics = api().http().Get("/metrics", {{"X-Forwarded-For", "198.51.100.2"}});
    EXPECT_EQ(metrics->status, 403) << "metrics are for the operator's network only";
}

TEST_F(ApiTest, UntrustedPeersCannotNameAClient) {
    lb::Settings settings;
    settings.signupsPerMinute = 2;
    Start(settings);
    // No proxy is trusted here, so both sign-ups are charged to the peer's address although their
    // headers differ, and the third finds its budget of 2 spent.
    for (const char* forwarded : {"198.51.100.1", "198.51.100.2"}) {
        EXPECT_EQ(api()
                      .http()
                      .Send("POST", "/v1/dev/players", "", {{"X-Forwarded-For", forwarded}})
                      ->status,
                  201);
    }
    EXPECT_EQ(
        api().http().Send("POST", "/v1/dev/players", "", {{"X-Forwarded-For", "1.2.3.4"}})->status,
        429)
        << "the peer's own address counts";
}

// The operator's view: requests by route and status, latency, connections, refusals.
TEST_F(ApiTest, MetricsCountWhatHappened) {
    lb::Settings settings;
    settings.signupsPerMinute = 1;
    Start(settings);
    api().SignUp();
    // Over the limit of one a minute: this gives the 429 counted below, while the DELETE gives the
    // 405.
    api().http().Send("POST", "/v1/dev/players");
    api().http().Send("DELETE", "/health");
    auto ready = api().http().Get("/ready");
    EXPECT_EQ(ready->status, 200);
    EXPECT_EQ(ready->json()["status"], "ready");
    auto res = api().http().Get("/metrics");
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->header("Content-Type"), "text/plain; version=0.0.4");
    // The duration count is 2 because the refused sign-up is timed as well. The one request in
    // flight is the /metrics request itself, which is still being answered when the numbers are
    // written.
    for (const char* line : {
             "leaderboard_requests_total{route=\"sign_up\",status=\"201\"} 1",
             "leaderboard_requests_total{route=\"sign_up\",status=\"429\"} 1",
             "leaderboard_requests_total{route=\"wrong_method\",status=\"405\"} 1",
             "leaderboard_rate_limited_total{limit=\"signups\"} 1",
             "leaderboard_request_duration_seconds_count{route=\"sign_up\"} 2",
             "leaderboard_open_connections 1",
             "leaderboard_requests_in_flight 1",
             "leaderboard_draining 0",
             "# TYPE leaderboard_request_duration_seconds histogram",
         }) {
        EXPECT_NE(res->body.find(line), std::string::npos) << line << "\n" << res->body;
    }
}

TEST_F(ApiTest, BrowsersMayCallIt) {
    Start();
    // A browser sends this preflight before a cross-origin PUT with an Authorization header, and
    // sends it without the token, so it must be answered without one.
    auto res = api().http().Send(
        "OPTIONS", "/v1/dev/leaderboards/scores/scores/p1", "",
        {{"Origin", "http://game.example"}, {"Access-Control-Request-Method", "PUT"}});
    EXPECT_EQ(res->status, 204);
    EXPECT_EQ(res->header("Access-Control-Allow-Origin"), "*");
    EXPECT_NE(res->header("Access-Control-Allow-Methods").find("PUT"), std::string::npos);
    EXPECT_NE(res->header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    // The plain answer needs the header too, or the browser keeps it from the page.
    EXPECT_EQ(api().http().Get("/health")->header("Access-Control-Allow-Origin"), "*");
}

TEST_P(ApiLimitsTest, ForgedTokensNeverSpendAnHonestPlayersBudget) {
    lb::Settings settings;
    settings.writesPerSecond = 2;  // a burst of 4 per player
    settings.authFailuresPerMinute = 10;
    Start(settings);
    auto honest = api().SignUp();
    ASSERT_TRUE(honest);
    std::map<int, int> forged;
    for (int i = 0; i < 60; ++i) {
        // Cycles through the letters a to f, so the tokens have a real one's length and digits and
        // fail only because they are not the player's.
        ++forged[api().PutScore({honest->playerId, std::string(64, 'a' + i % 6)}, 999)->status];
    }
    EXPECT_EQ(forged[401], 10) << "the address's budget of failures";
    EXPECT_EQ(forged[429], 50);
    // These come from the address whose budget of failures is now spent, and still pass: a valid
    // token is not held up by it. That all four fit shows that the forged writes took nothing from
    // the player's burst of 4.
    for (int score = 1; score <= 4; ++score) {
        EXPECT_EQ(api().PutScore(*honest, score)->status, 200) << "write " << score;
    }
    // Any forged write that got through would have left 999 here.
    EXPECT_EQ(ScoreOf(*honest), 4);
}

// A write let through while its budget had room is charged after it: into debt when others
// took the last of it, and the debt is paid back before the next, even across the sweep that
// forgets full buckets.
TEST(RateLimiter, WritesTakenAfterTheFactArePaidBack) {
    lb::RateLimiter limiter(0.1, 2);  // a token every 10 s, 2 at most
    // The limiter is told the time on each call, so half a minute passes without any sleeping.
    const auto start = lb::RateLimiter::Clock::now();
    auto at = [&](int seconds) { return start + std::chrono::seconds(seconds); };
    EXPECT_TRUE(limiter.HasRoom("p", at(0)));
    EXPECT_TRUE(limiter.HasRoom("p", at(0))) << "looking takes nothing";
    for (int i = 0; i < 4; ++i) limiter.Take("p", at(0));  // two more than it held
    struct Case {
        int second;
        bool room;
    } cases[] = {{0, false}, {21, false}, {29, false}, {31, true}};
    // Four taken from 2 leaves -2 at second 0. At 0.1 a second that is 0.1 at 21 s and 0.9 at 29
    // s, still short of a whole token, and 1.1 at 31 s. Second 21 matters because a bucket without
    // debt fills within 20 s: forgetting this one as full would show room there.
    for (const Case& c : cases) EXPECT_EQ(limiter.HasRoom("p", at(c.second)), c.room) << c.second;
    // Takes one of the 1.1 tokens; the 0.1 left is too little for the next call.
    EXPECT_TRUE(limiter.Allow("p", at(31)));
    EXPECT_FALSE(limiter.Allow("p", at(31)));
    EXPECT_TRUE(limiter.HasRoom("q", at(31))) << "another key is not held up";
}

}  // namespace
