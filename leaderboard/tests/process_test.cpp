/*
 * Runs the built server and its subcommands as child processes and checks what can be seen from
 * outside: stored scores, exit codes and printed output. Load comes from Writers, whose threads
 * send rising scores and note the last one acknowledged for each player; tests then compare those
 * notes with what a restarted server, or a server on a backup, returns. The kill test runs through
 * one shared helper, on SQLite and on Redis. Stores and logs live in a TempDir made by each test,
 * so tests share no data.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace {

using lbtest::ApiClient;
using lbtest::Credential;
using lbtest::ServerProcess;
using lbtest::StoredScore;

// Writes rising scores for `players` players on as many threads until stopped; remembers the
// highest score each player had acknowledged.
class Writers {
  public:
    // Signs up all players and sizes acked_ before the first thread starts, so neither vector can
    // reallocate while threads index into it. Each thread then works with its own client and its
    // own index.
    Writers(int port, int players) {
        ApiClient api(port);
        for (int i = 0; i < players; ++i) players_.push_back(*api.SignUp());
        // -1 marks a player with nothing acknowledged yet; the scores sent start at 1, so the two
        // cannot be confused.
        acked_.assign(players, -1);
        for (int i = 0; i < players; ++i) {
            threads_.emplace_back([this, port, i] {
                ApiClient mine(port);
                for (long long score = 1; !stop_; ++score) {
                    auto res = mine.PutScore(players_[i], score);
                    if (!res) break;  // the server is gone
                    // An answer other than 200 keeps the earlier note and the loop goes on with
                    // the next score. Since scores only rise, the last one noted is also the
                    // highest.
                    if (res->status == 200) acked_[i] = score;
                }
            });
        }
    }
    ~Writers() { Stop(); }
    // Runs twice when a test calls it before the destructor does; the joinable check makes the
    // second call do nothing. The join itself is required, because destroying a std::thread that
    // is still joinable terminates the program.
    void Stop() {
        stop_ = true;
        for (auto& t : threads_) {
            if (t.joinable()) t.join();
        }
    }
    // Adds up the highest acknowledged scores, with -1 counted as 0: notes of 50, 49 and -1 give
    // 99. As each player's scores go up by one from 1, this is also the number of acknowledged
    // writes as long as none was refused.
    long long TotalAcked() const {
        long long n = 0;
        for (long long a : acked_) n += std::max(a, 0LL);
        return n;
    }
    const std::vector<Credential>& players() const { return players_; }
    const std::vector<long long>& acked() const { return acked_; }

  private:
    std::vector<Credential> players_;
    std::vector<long long> acked_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

// Every score a killed server acknowledged is there after a restart.
void ExpectNoAcknowledgedScoreLost(const std::string& store, lbtest::TempDir& dir,
                                   lbtest::RedisServer* redis) {
    std::vector<std::string> unlimited{"--writes-per-second", "0"};
    auto server = std::make_unique<ServerProcess>(store, dir, "first", unlimited);
    // A fatal assertion returns from this helper only, not from the calling test, and needs the
    // function to return void. The callers do nothing after it.
    ASSERT_GT(server->port(), 0) << server->child().Output();
    Writers writers(server->port(), 8);
    // Waits for real traffic, about 50 writes for each of the 8 players, so that the kill falls
    // among writes still going on.
    ASSERT_TRUE(lbtest::WaitFor([&] { return writers.TotalAcked() >= 400; }, 20));
    server->child().Signal(SIGKILL);
    // SIGKILL cannot be caught, so no shutdown code gets to save anything. The expected status is
    // 128 plus the signal's number, 137 for signal 9.
    EXPECT_EQ(server->child().Wait(), 128 + SIGKILL);
    writers.Stop();
    if (redis) redis->KillAndRestart();  // Redis itself killed at the same moment
    ServerProcess again(store, dir, "second", unlimited);
    ASSERT_GT(again.port(), 0) << again.child().Output();
    for (size_t i = 0; i < writers.players().size(); ++i) {
        // At least, not equal: the kill can fall after a score is stored and before its answer
        // arrives. A player noted at 52 may then have 53 in the store.
        EXPECT_GE(StoredScore(again.port(), writers.players()[i]), writers.acked()[i])
            << "player " << i;
    }
    std::printf("acknowledged writes before the kill: %lld\n", writers.TotalAcked());
}

TEST(ServerProcessTest, SqliteLosesNoAcknowledgedScoreWhenKilled) {
    lbtest::TempDir dir;
    // The / binds tighter than the +, so the path is joined first and the scheme is put before the
    // result.
    ExpectNoAcknowledgedScoreLost("sqlite:" + dir / "scores.db", dir, nullptr);
}

TEST(ServerProcessTest, RedisLosesNoAcknowledgedScoreWhenServerAndRedisAreKilled) {
    lbtest::TempDir dir;
    lbtest::RedisServer redis;
    ASSERT_TRUE(redis.up());
    ExpectNoAcknowledgedScoreLost(redis.url(), dir, &redis);
}

TEST(ServerProcessTest, TwoServersOnOneRedisServeOneLeaderboard) {
    lbtest::TempDir dir;
    lbtest::RedisServer redis;
    ASSERT_TRUE(redis.up());
    std::vector<std::string> unlimited{"--writes-per-second", "0"};
    ServerProcess a(redis.url(), dir, "a", unlimited), b(redis.url(), dir, "b", unlimited);
    ASSERT_GT(a.port(), 0);
    ASSERT_GT(b.port(), 0);
    ApiClient onA(a.port()), onB(b.port());
    auto alice = onA.SignUp();
    auto bob = onB.SignUp();
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(onB.PutScore(*alice, 300)->status, 200) << "signed up on A, writes through B";
    EXPECT_EQ(onA.PutScore(*bob, 500)->status, 200);
    // Both write the same players at once; the highest wins wherever it went.
    std::atomic<int> refused{0};
    std::thread t1([&] {
        // A gets the even scores from 1000 to 1100 and B the odd ones from 1001 to 1099, so no
        // score is sent twice. A write that arrives below the stored best must still be answered
        // 200, or it counts as refused.
        for (int i = 0; i <= 100; i += 2) refused += onA.PutScore(*alice, 1000 + i)->status != 200;
    });
    std::thread t2([&] {
        for (int i = 1; i <= 99; i += 2) refused += onB.PutScore(*alice, 1000 + i)->status != 200;
    });
    t1.join();
    t2.join();
    EXPECT_EQ(refused, 0);
    // 1100 went only through A, and B's last write may land after it. A store that kept the latest
    // write could end at 1099.
    EXPECT_EQ(StoredScore(a.port(), *alice), 1100);
    EXPECT_EQ(StoredScore(b.port(), *alice), 1100);
    EXPECT_EQ(onA.Top(10), onB.Top(10));
    EXPECT_EQ(onA.Top(10)["entries"][0]["playerId"], alice->playerId);
    EXPECT_EQ(onB.Top(10)["count"], 2);
    // B's token is still refused on A for alice's entry.
    EXPECT_EQ(onA.PutScore({alice->playerId, bob->token}, 5000)->status, 401);
}

// Every log line is one JSON object with a time; nothing a client sends can forge a line, and
// neither a token nor a score is ever written.
TEST(ServerProcessTest, LogsJsonLinesAndNeverATokenOrABody) {
    lbtest::TempDir dir;
    ServerProcess server("sqlite:" + dir / "scores.db", dir, "logged", {"--access-log"});
    ASSERT_GT(server.port(), 0);
    ApiClient api(server.port());
    auto me = api.SignUp();
    api.PutScore(*me, 31337);
    // A made-up token of 64 letters, which must stay out of the log just as the real one must.
    api.PutScore({me->playerId, std::string(64, 'f')}, 1);
    api.Entry(*me);
    lbtest::RawConnection forger(server.port());
    // The path carries an encoded line break and a raw one follows it. Copied unescaped into the
    // log, either could start a line that looks like a separate entry.
    forger.Send("GET /x%0a{\"level\":\"forged\"}\n HTTP/1.1\r\nHost: a\r\n\r\n");
    forger.Receive(2, "\r\n\r\n");
    // Stopping the server and waiting for it before the output is read makes the log complete,
    // including its "stopped" line.
    server.child().Signal(SIGTERM);
    EXPECT_EQ(server.child().Wait(), 0);
    std::string log = server.child().Output();
    std::istringstream lines(log);
    int requests = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("listening on ", 0) == 0) continue;  // the port, on standard output
        // With exceptions turned off, text that is not JSON gives a discarded value, which is not
        // an object, so the assertion below can show the offending line.
        auto entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        EXPECT_NE(entry.value("level", ""), "forged") << line;
        std::string time = entry.value("time", "");
        EXPECT_EQ(time.size(), 24u) << line;  // 2026-01-02T03:04:05.678Z
        EXPECT_EQ(time.back(), 'Z') << line;
        if (entry.value("event", "") == "request") ++requests;
    }
    // The sign-up, the two score writes and the entry read make four; the forged request is not
    // relied on.
    EXPECT_GE(requests, 4);
    EXPECT_NE(log.find("/v1/dev/leaderboards/scores/scores/" + me->playerId), std::string::npos);
    EXPECT_NE(log.find("\"stopped\""), std::string::npos);
    EXPECT_EQ(log.find(me->token), std::string::npos);
    EXPECT_EQ(log.find(std::string(64, 'f')), std::string::npos);
    EXPECT_EQ(log.find("31337"), std::string::npos);
}

// A backup taken while writers go on holds at least what was acknowledged before it began,
// and appears whole under its name.
TEST(ServerProcessTest, BacksUpALiveDatabase) {
    lbtest::TempDir dir;
    const std::string store = "sqlite:" + dir / "scores.db";
    ServerProcess server(store, dir, "live", {"--writes-per-second", "0"});
    ASSERT_GT(server.port(), 0);
    Writers writers(server.port(), 4);
    ASSERT_TRUE(lbtest::WaitFor([&] { return writers.TotalAcked() >= 100; }, 20));
    // Copied by value before the backup starts, because acked() returns a reference to notes that
    // go on rising. Later writes may or may not be in the copy.
    std::vector<long long> before = writers.acked();
    lbtest::Child backup(LEADERBOARD_PATH, {"backup", dir / "copy.db", "--store", store},
                         dir / "backup.log");
    EXPECT_EQ(backup.Wait(), 0) << backup.Output();
    writers.Stop();
    EXPECT_FALSE(lbtest::FileExists(dir / "copy.db.partial"));
    // Opens the copy as a store of its own, which shows that it works as a database and not just
    // that the file exists.
    ServerProcess fromCopy("sqlite:" + dir / "copy.db", dir, "copy");
    ASSERT_GT(fromCopy.port(), 0) << fromCopy.child().Output();
    for (size_t i = 0; i < writers.players().size(); ++i) {
        EXPECT_GE(StoredScore(fromCopy.port(), writers.players()[i]), before[i]) << "player " << i;
    }
    // Exit status 2 marks a store of the wrong kind, apart from the 1 that an unreachable store
    // gives in the next test.
    lbtest::Child refused(LEADERBOARD_PATH, {"backup", dir / "x.db", "--store", "redis://h:1"},
                          dir / "refused.log");
    EXPECT_EQ(refused.Wait(), 2) << "a backup is of an SQLite file";
}

TEST(ServerProcessTest, RefusesAStoreItCannotOpen) {
    lbtest::TempDir dir;
    lbtest::Child bad(
        LEADERBOARD_PATH,
        {"--store", "redis://:hunter2@127.0.0.1:" + std::to_string(lbtest::FreePort())},
        dir / "bad.log");
    EXPECT_EQ(bad.Wait(), 1);
    EXPECT_NE(bad.Output().find("cannot reach Redis"), std::string::npos) << bad.Output();
    EXPECT_EQ(bad.Output().find("hunter2"), std::string::npos) << "the password is never printed";
    lbtest::Child help(LEADERBOARD_PATH, {"--help"}, dir / "help.log");
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(help.Output().find("--store redis://"), std::string::npos);
}

// A Redis with a password and the leaderboard in database 3: the server logs in and selects
// it on every connection it opens, and never prints the password.
TEST(ServerProcessTest, LogsInToRedisAndUsesItsDatabase) {
    lbtest::TempDir dir;
    lbtest::RedisServer redis("hunter2");
    ASSERT_TRUE(redis.up());
    lbtest::Child refused(LEADERBOARD_PATH,
                          {"--store", "redis://:wrong@127.0.0.1:" + std::to_string(redis.port())},
                          dir / "refused.log");
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Output().find("refused the login"), std::string::npos) << refused.Output();
    // Looks for the password with its @ as it stands in the URL, so an ordinary "wrong" in the
    // message would not count.
    EXPECT_EQ(refused.Output().find("wrong@"), std::string::npos) << refused.Output();
    // The password from the environment, where a process list does not show it.
    std::string store = "redis://:hunter2@127.0.0.1:" + std::to_string(redis.port()) + "/3";
    ServerProcess fromEnvironment("", dir, "auth", {}, {"BLOCKPUZZLE_LEADERBOARD_STORE=" + store});
    ASSERT_GT(fromEnvironment.port(), 0) << fromEnvironment.child().Output();
    ApiClient api(fromEnvironment.port());
    auto me = api.SignUp();
    ASSERT_TRUE(me);
    EXPECT_EQ(api.PutScore(*me, 77)->status, 200);
    // Asks Redis directly, past the server: the score must be in database 3 and the key absent
    // from database 0, so the /3 in the URL was obeyed.
    EXPECT_EQ(redis.RedisCli({"-n", "3", "ZSCORE", "lb:dev:board:scores", me->playerId}), "77");
    EXPECT_EQ(redis.RedisCli({"-n", "0", "EXISTS", "lb:dev:board:scores"}), "0");
    redis.KillAndRestart();  // a new connection logs in again
    // The connections open before the restart are dead, so the first tries may fail. Sending 78
    // again and again is harmless, since it is the same score each time.
    EXPECT_TRUE(lbtest::WaitFor([&] {
        auto res = api.PutScore(*me, 78);
        return res && res->status == 200;
    }));
    fromEnvironment.child().Signal(SIGTERM);
    EXPECT_EQ(fromEnvironment.child().Wait(), 0);
    EXPECT_EQ(fromEnvironment.child().Output().find("hunter2"), std::string::npos);
}

}  // namespace
