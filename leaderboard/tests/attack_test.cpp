// The server against clients that mean it harm: floods, trickles, idle hoards, forged tokens,
// pipelines, a stop in the middle of it all, and a store that stalls or dies. Each attack is
// a small, bounded version of the real one, beside an honest client that must be served.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "test_support.h"

namespace {

using lbtest::ApiClient;
using lbtest::HttpClient;
using lbtest::RawConnection;
using lbtest::ServerProcess;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Holding thousands of connections needs as many descriptors in this process too.
void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The sanitizers' quarantine would hold freed memory and hide what the server keeps.
std::vector<std::string> SmallQuarantine() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(inherited ? inherited : "") +
            ":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"};
}

class Attack : public ::testing::Test {
  protected:
    void StartServer(std::vector<std::string> extra = {}, const std::string& store = "") {
        RaiseDescriptorLimit();
        server_ = std::make_unique<ServerProcess>(store.empty() ? "sqlite:" + dir_ / "s.db" : store,
                                                  dir_, "server", extra, SmallQuarantine());
        ASSERT_GT(server_->port(), 0) << server_->child().Output();
    }
    int port() const { return server_->port(); }
    double Rss() { return lbtest::ResidentMiB(server_->child().pid()); }
    // One health check on a fresh connection: its status, and the seconds it took.
    std::pair<int, double> Health() {
        auto start = Clock::now();
        HttpClient client(port(), 5);
        auto res = client.Get("/health");
        return {res ? res->status : 0, SecondsSince(start)};
    }

    lbtest::TempDir dir_;
    std::unique_ptr<ServerProcess> server_;
};

// What a client sends that the server must refuse without reading it all, and the refusal.
TEST_F(Attack, OversizedAndEncodedRequestsAreRefusedAndClosed) {
    StartServer();
    const std::string put = "PUT /v1/dev/leaderboards/scores/scores/p1 HTTP/1.1\r\nHost: a\r\n";
    std::string chunked = put + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 1000; ++i) chunked += "1000\r\n" + std::string(4096, 'x') + "\r\n";
    std::string headers = "GET /health HTTP/1.1\r\n";
    for (int i = 0; i < 1000000; ++i) headers += "X-" + std::to_string(i) + ": y\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"a 4 MB chunked body", chunked, "413"},
        {"a declared 64 KiB body", put + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'x'),
         "413"},
        {"13 MB of headers", headers, "431"},
        {"one 9 KiB header", "GET /health HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
         "431"},
        {"a gzip body", put + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", "415"},
        {"a gzip transfer coding",
         put + "Transfer-Encoding: gzip, chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", "415"},
        {"a chunk size line without end",
         put + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(1 << 20, 'e'), "413"},
        {"no HTTP at all", "HELLO\r\n\r\n", "400"},
    };
    double before = Rss();
    for (const auto& c : cases) {
        RawConnection attacker(port());
        size_t taken = attacker.Send(c.bytes);
        std::string answer = attacker.Receive(5);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.what;
        EXPECT_TRUE(attacker.closed()) << c.what << ": the connection is closed";
        EXPECT_LT(taken, c.bytes.size() + 1) << c.what;
    }
    // Many at once: 8 header floods and 4 chunked floods in parallel.
    std::vector<std::thread> floods;
    for (int i = 0; i < 12; ++i) {
        floods.emplace_back([&, i] {
            RawConnection attacker(port());
            attacker.Send(i < 8 ? headers : chunked);
            attacker.Receive(5);
        });
    }
    for (auto& t : floods) t.join();
    double after = Rss();
    std::printf("server resident: %.1f MiB before the floods, %.1f MiB after\n", before, after);
    EXPECT_LT(after - before, 32) << "nothing of the floods is kept";
    EXPECT_EQ(Health().first, 200);
}

// 200 clients that each send a byte of their headers every quarter second: each is cut at
// the request's deadline, which no trickle moves, and health checks go on being answered.
TEST_F(Attack, SlowClientsAreCutAtTheirDeadlineAndNobodyWaitsForThem) {
    StartServer({"--request-seconds", "2", "--max-connections-per-address", "0"});
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i)
        slow.push_back(std::make_unique<RawConnection>(port(), "127.0.0.2"));
    const std::string request =
        "GET /health HTTP/1.1\r\nHost: a\r\nX-Slow: " + std::string(40, 's');
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (size_t at = 0; !stop && at < request.size(); ++at) {
            for (auto& c : slow) c->Send(request.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    auto start = Clock::now();
    double worst = 0;
    int answered = 0;
    while (SecondsSince(start) < 2.5) {
        auto [status, seconds] = Health();
        answered += status == 200;
        worst = std::max(worst, seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("%d health checks during the trickle, the slowest %.1f ms\n", answered,
                worst * 1000);
    EXPECT_GE(answered, 10);
    EXPECT_LT(worst, 0.25);
    int cut = 0;
    for (auto& c : slow) {
        std::string answer = c->Receive(1.5);
        cut += c->closed() && (answer.empty() || answer.find("408") != std::string::npos);
    }
    stop = true;
    trickle.join();
    EXPECT_EQ(cut, 200) << "every trickle was cut by its deadline";
}

// Idle connections cost a descriptor and a little memory; beyond the caps they are turned
// away at once, and a new client is answered all the while.
TEST_F(Attack, IdleConnectionsAreHeldCheaplyAndCapped) {
    StartServer({"--max-connections-per-address", "2100", "--max-connections", "2150"});
    double before = Rss();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 2000; ++i)
        idle.push_back(std::make_unique<RawConnection>(port(), "127.0.0.2"));
    auto [status, seconds] = Health();
    EXPECT_EQ(status, 200);
    EXPECT_LT(seconds, 1.0) << "a new client among 2,000 idle ones";
    double held = Rss();
    std::printf("2,000 idle connections: %.1f MiB beside %.1f MiB\n", held, before);
    EXPECT_LT(held - before, 24);
    // The total cap: 150 more fit, the rest are answered 503 and closed.
    std::vector<std::unique_ptr<RawConnection>> more;
    for (int i = 0; i < 200; ++i)
        more.push_back(std::make_unique<RawConnection>(port(), "127.0.0.3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int turnedAway = 0;
    for (auto& c : more) turnedAway += c->TurnedAway();
    EXPECT_GE(turnedAway, 49);  // 2,150 in all; the health check's may still be closing
    EXPECT_LE(turnedAway, 51);
    idle.clear();
    more.clear();
    EXPECT_TRUE(lbtest::WaitFor([&] { return Health().first == 200; }, 5));
}

TEST_F(Attack, OneAddressCannotTakeAllTheConnections) {
    StartServer({"--max-connections-per-address", "20"});
    std::vector<std::unique_ptr<RawConnection>> hoard;
    for (int i = 0; i < 25; ++i)
        hoard.push_back(std::make_unique<RawConnection>(port(), "127.0.0.4"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int turnedAway = 0;
    for (auto& c : hoard) turnedAway += c->TurnedAway();
    EXPECT_EQ(turnedAway, 5);
    EXPECT_EQ(Health().first, 200) << "another address is served";
}

// Pipelined requests are answered in order, each one applied, on either store.
class PipelinedAttack : public Attack, public ::testing::WithParamInterface<std::string> {};

TEST_P(PipelinedAttack, PipelinedRequestsAreAllAnsweredInOrder) {
    std::unique_ptr<lbtest::RedisServer> redis;
    if (GetParam() == "redis") {
        redis = std::make_unique<lbtest::RedisServer>();
        ASSERT_TRUE(redis->up());
    }
    StartServer({"--writes-per-second", "0"}, redis ? redis->url() : "");
    ApiClient api(port());
    auto me = api.SignUp();
    ASSERT_TRUE(me);
    RawConnection pipeline(port());
    std::string gets;
    for (int i = 0; i < 50; ++i) gets += "GET /health HTTP/1.1\r\nHost: a\r\n\r\n";
    pipeline.Send(gets);
    EXPECT_EQ(RawConnection::Answers(pipeline.ReceiveAnswers(50, 5)), 50);
    std::string puts;
    for (int score = 1; score <= 30; ++score) {
        std::string body = "{\"score\":" + std::to_string(score) + "}";
        puts += "PUT " + api.ScorePath("scores", me->playerId) +
                " HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer " + me->token +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    RawConnection writes(port());
    writes.Send(puts);
    std::string written = writes.ReceiveAnswers(30, 5);
    EXPECT_EQ(RawConnection::Answers(written), 30);
    for (int score = 1; score <= 30; ++score) {
        EXPECT_NE(written.find("\"score\":" + std::to_string(score) + "}"), std::string::npos)
            << "the answer to write " << score;
    }
    EXPECT_LT(written.find("\"score\":9}"), written.find("\"score\":10}")) << "in order";
    EXPECT_EQ(lbtest::StoredScore(port(), *me), 30);
}

INSTANTIATE_TEST_SUITE_P(Stores, PipelinedAttack, ::testing::Values("sqlite", "redis"),
                         [](const auto& info) { return info.param; });

// A POST without Content-Length has no body: it is answered at once, not after a timeout.
TEST_F(Attack, APostWithoutABodyIsAnsweredAtOnce) {
    StartServer();
    RawConnection client(port());
    auto start = Clock::now();
    client.Send("POST /v1/dev/players HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string answer = client.Receive(4, "}");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 201");
    EXPECT_LT(SecondsSince(start), 2.0);
}

// SIGTERM while slow clients hold their requests open and idle ones wait: the server stops
// accepting, closes the idle, and is gone by the drain deadline whatever the slow ones do.
TEST_F(Attack, ATermStopsWithinTheDrainDeadlineWhateverClientsDo) {
    StartServer({"--drain-seconds", "2", "--request-seconds", "60", "--idle-seconds", "60",
                 "--max-connections-per-address", "0"});
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port()));
        slow.back()->Send("GET /health HTTP/1.1\r\nHo");
        idle.push_back(std::make_unique<RawConnection>(port()));
    }
    HttpClient kept(port());
    ASSERT_EQ(kept.Get("/health")->status, 200);
    ASSERT_TRUE(lbtest::WaitFor([&] { return Health().first == 200; }));
    auto start = Clock::now();
    server_->child().Signal(SIGTERM);
    idle[0]->Receive(1.5);
    EXPECT_TRUE(idle[0]->closed()) << "an idle connection is closed at the drain's start";
    auto status = server_->child().WaitFor(5);
    ASSERT_TRUE(status) << "still running 5 s after SIGTERM";
    EXPECT_EQ(*status, 0);
    EXPECT_LT(SecondsSince(start), 3.5) << "the drain deadline is 2 s";
    EXPECT_FALSE(RawConnection(port()).connected()) << "no longer accepting";
}

// A paused Redis (SIGSTOP) answers nothing while its port still accepts; a killed one
// refuses. Either way requests fail fast with a 503, /ready says so within a second, the
// log says so once a second, and the server is itself again when Redis is back.
TEST_F(Attack, APausedOrKilledRedisIsAFast503AndTheServerRecoversAlone) {
    lbtest::RedisServer redis;
    ASSERT_TRUE(redis.up());
    StartServer({"--store-timeout-ms", "500", "--writes-per-second", "0"}, redis.url());
    ApiClient api(port());
    auto me = api.SignUp();
    ASSERT_TRUE(me);
    ASSERT_EQ(api.PutScore(*me, 1)->status, 200);
    auto status = [&](const std::string& path) {
        auto res = HttpClient(port(), 5).Get(path);
        return res ? res->status : 0;
    };
    auto outage = Clock::now();
    redis.Pause();
    auto paused = Clock::now();
    EXPECT_EQ(status("/ready"), 503);
    EXPECT_LT(SecondsSince(paused), 1.0) << "unready within a second";
    paused = Clock::now();
    EXPECT_EQ(api.PutScore(*me, 2)->status, 503);
    EXPECT_LT(SecondsSince(paused), 1.5);
    EXPECT_EQ(status("/health"), 200) << "alive all the same";
    std::vector<std::thread> burst;
    std::atomic<int> refused{0};
    for (int t = 0; t < 4; ++t) {
        burst.emplace_back([&] {
            ApiClient mine(port());
            for (int i = 0; i < 10; ++i) refused += mine.PutScore(*me, 3)->status == 503;
        });
    }
    for (auto& t : burst) t.join();
    EXPECT_EQ(refused, 40);
    redis.Resume();
    EXPECT_TRUE(lbtest::WaitFor([&] { return status("/ready") == 200; }, 3));
    EXPECT_EQ(api.PutScore(*me, 4)->status, 200);

    redis.Kill();
    auto killed = Clock::now();
    EXPECT_EQ(api.PutScore(*me, 5)->status, 503);
    EXPECT_LT(SecondsSince(killed), 0.5) << "a refused connection fails at once";
    EXPECT_EQ(status("/ready"), 503);
    redis.Start();
    ASSERT_TRUE(redis.up());
    EXPECT_TRUE(lbtest::WaitFor([&] {
        auto res = api.PutScore(*me, 6);
        return res && res->status == 200;
    }));
    EXPECT_EQ(lbtest::StoredScore(port(), *me), 6);
    double seconds = SecondsSince(outage);
    server_->child().Signal(SIGTERM);
    ASSERT_TRUE(server_->child().WaitFor(5));
    std::string log = server_->child().Output();
    int lines = 0;
    for (size_t at = log.find("store_failure"); at != std::string::npos;
         at = log.find("store_failure", at + 1)) {
        ++lines;
    }
    std::printf("%d store failure lines over %.1f s of outages\n", lines, seconds);
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, static_cast<int>(seconds) + 3) << "at most one a second, and the last held";
    EXPECT_NE(log.find("\"count\""), std::string::npos);
}

}  // namespace
