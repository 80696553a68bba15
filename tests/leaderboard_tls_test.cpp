// The game against servers as they are run for real or as they fail: behind Debian's nginx
// terminating TLS with the site file from leaderboard/deploy, and a server that never answers.
#include <fstream>
#include <regex>

#include "fake_http_server.h"
#include "game_fixture.h"
#include "leaderboard_server.h"
#include "platform/services/DefaultServices.h"
#include "sdl_test_util.h"

namespace {

// Runs a command with both output streams discarded and gives its exit code, taken out of the wait
// status that std::system returns; 0 means success.
int Shell(const std::string& command) {
    return WEXITSTATUS(std::system((command + " >/dev/null 2>&1").c_str()));
}

// Changes the first occurrence only. When the text is missing the test is marked failed, but the
// text comes back unchanged and the caller goes on, since a fatal assertion cannot be used in a
// function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the site file no longer has: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// nginx on a loopback port with a certificate for 127.0.0.1 signed by a CA made here, in front
// of our server, with the site file the README gives to operators.
class TlsProxy {
  public:
    // The steps depend on each other: the CA must exist before it can sign the server's
    // certificate, and the port must be known before the site file that names it is written. nginx
    // is started last, when every file it reads is in place.
    TlsProxy(const std::string& dir, int upstreamPort) : dir_(dir) {
        const std::string ca = dir + "/ca", cert = dir + "/server";
        EXPECT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test-ca "
                        "-keyout " +
                        ca + ".key -out " + ca + ".pem"),
                  0);
        // The client connects to an IP address, so the certificate has to carry that address as a
        // subject alternative name. The temporary stream closes at the end of the statement, so
        // the file is complete before openssl reads it.
        std::ofstream(dir + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
        EXPECT_EQ(Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + cert +
                        ".key -out " + cert + ".csr"),
                  0);
        EXPECT_EQ(
            Shell("openssl x509 -req -days 1 -in " + cert + ".csr -CA " + ca + ".pem -CAkey " + ca +
                  ".key -CAcreateserial -extfile " + dir + "/san.ext -out " + cert + ".pem"),
            0);
        port_ = FreePort();
        std::string site =
            enginetest::ReadFile(LEADERBOARD_DEPLOY_DIR "/nginx-blockpuzzle-leaderboard.conf");
        site = Replaced(site, "server 127.0.0.1:8080;",
                        "server 127.0.0.1:" + std::to_string(upstreamPort) + ";");
        site = Replaced(site, "listen 443 ssl;",
                        "listen 127.0.0.1:" + std::to_string(port_) + " ssl;");
        // The IPv6 line is removed rather than rewritten: left in, nginx would also try to bind
        // port 443, which an ordinary user usually may not do.
        site = Replaced(site, "listen [::]:443 ssl;", "");
        site = Replaced(site, "/etc/ssl/certs/leaderboard.example.org.pem", cert + ".pem");
        site = Replaced(site, "/etc/ssl/private/leaderboard.example.org.key", cert + ".key");
        std::ofstream(dir + "/site.conf") << site;
        // With no daemon and no master process, nginx stays in the very process that was forked,
        // so pid_ is the server itself. The pid, log and temporary paths all point into the test's
        // directory because the default ones may not be writable for the user running the tests.
        std::ofstream(dir + "/nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << dir << "/nginx.pid;\nerror_log " << dir
            << "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
            << "  access_log off;\n  client_body_temp_path " << dir << "/body;\n"
            << "  proxy_temp_path " << dir << "/proxy;\n  fastcgi_temp_path " << dir
            << "/fcgi;\n  uwsgi_temp_path " << dir << "/uwsgi;\n  scgi_temp_path " << dir
            << "/scgi;\n  include " << dir << "/site.conf;\n}\n";
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c",
                  (dir + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test process.
            _exit(127);
        }
    }
    ~TlsProxy() {
        // The guard matters: pid_ is -1 after a failed fork, and kill with -1 signals every
        // process the user may signal. Waiting afterwards reaps the child, so nginx has ended
        // before the test goes on.
        if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string caFile() const { return dir_ + "/ca.pem"; }

  private:
    // Lets a short-lived server pick a port and reads the number after the last colon of its URL,
    // so a URL ending in :40123 gives 40123. The probe is destroyed on return, before nginx binds
    // the port.
    static int FreePort() {
        FakeHttpServer probe([](int, const std::string&, const std::atomic<bool>&) {});
        return std::stoi(probe.url().substr(probe.url().rfind(':') + 1));
    }
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

class ServedGame : public GameFixture {
  protected:
    sdltest::ScratchDir dir;

    // Left empty to override the fixture's own setup: the scene cannot be built until a test has a
    // server and knows its URL, so each test calls Launch instead.
    void SetUp() override {}
    // The game with the services at `url` over libcurl trusting `caFile`.
    void Launch(const std::string& url, const std::string& caFile) {
        engine.log().SetEcho(false);
        std::string why;
        // The services are put in before the scene is built, so its objects meet these from the
        // start. The factory captures caFile by value and so does not depend on the caller's
        // string staying alive.
        engine.SetServices(eng::services::OpenDefaultServices(
            dir / "data", std::nullopt, engine.completions(),
            eng::services::LeaderboardUrl::Parse(url, why), [caFile] {
                return std::make_unique<eng::curl::CurlTransport>(
                    eng::curl::CurlTransport::Options{caFile});
            }));
        app::BuildScene(engine);
        player = &engine.CreateObject("Player").AddBehaviour<app::Player>();
    }
};

TEST_F(ServedGame, AGameIsPlayedThroughNginxOverHttps) {
    // nginx connects to the server over loopback, so that is the address named as the proxy.
    LeaderboardServer server(dir / "", {"--trusted-proxy", "127.0.0.1"});
    TlsProxy proxy(dir / "", server.port());
    // Up when the proxy's own health check passes through it.
    eng::curl::CurlTransport probe({proxy.caFile()});
    // Turns the transport's callback into a blocking call. The promise is captured by reference,
    // which holds because the lambda does not return until the answer has arrived.
    auto health = [&] {
        std::promise<eng::services::HttpResponse> answer;
        auto got = answer.get_future();
        probe.Send({"GET", proxy.url() + "/health", {}, ""},
                   [&](eng::services::HttpResponse r) { answer.set_value(r); });
        return got.get();
    };
    // nginx needs a moment before it accepts connections. Up to 100 tries with 50 ms between them
    // give it about five seconds, plus the time the requests take.
    for (int i = 0; i < 100 && health().status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(health().status, 200) << enginetest::ReadFile(dir / "error.log");

    Launch(proxy.url(), proxy.caFile());
    ASSERT_TRUE(StepUntilAnswered(engine, [&] { return startButtonReady(); }));
    EXPECT_TRUE(GameManager::bEndConnection) << "online through the proxy";
    StartRound();
    GShap* piece = PutInTray(0, 5);
    engine.StepFrames(2);
    player->Drop(*piece, {2, 2});
    app::PlayOut(engine, *player);
    const int played = GameManager::allTimeScore();
    ASSERT_GT(played, 0);
    const std::string id = engine.services().PlayerId();
    // The score is sent in the background, so the server is polled until it arrives. It is asked
    // directly and not through the proxy, which shows what it stored; the checks for entries come
    // first because early answers may have none.
    ASSERT_TRUE(StepUntilAnswered(engine, [&] {
        auto top = server.Json("GET", "/v1/production/leaderboards/scores/scores");
        return top.contains("entries") && !top["entries"].empty() &&
               top["entries"][0]["playerId"] == id && top["entries"][0]["score"] == played;
    })) << "the server holds what was played over https";
    // No certificate but the test CA's is trusted, and the operator's counters stay inside.
    eng::curl::CurlTransport untrusting;
    std::promise<eng::services::HttpResponse> refused;
    untrusting.Send({"GET", proxy.url() + "/health", {}, ""},
                    [&](eng::services::HttpResponse r) { refused.set_value(r); });
    EXPECT_EQ(refused.get_future().get().status, 0) << "an unknown certificate is refused";
    std::promise<eng::services::HttpResponse> metrics;
    probe.Send({"GET", proxy.url() + "/metrics", {}, ""},
               [&](eng::services::HttpResponse r) { metrics.set_value(r); });
    EXPECT_EQ(metrics.get_future().get().status, 404);
}

// A server that takes connections and never answers: Play unlocks for offline play within
// about ten seconds.
TEST_F(ServedGame, ASilentServerMeansOfflinePlayWithinTenSeconds) {
    // The handler holds the connection without a reply and looks at the stop flag every 20 ms, so
    // that the fake server can still shut down when the test ends.
    FakeHttpServer silent([](int, const std::string&, const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    // The clock starts before Launch, so the measured time includes opening the services and
    // building the scene. The limit of 12 s below leaves some room above the ten in the test's
    // name.
    auto start = std::chrono::steady_clock::now();
    Launch(silent.url(), "");
    ASSERT_TRUE(StepUntilAnswered(
        engine, [&] { return startButtonReady(); }, 20));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("offline play after %.1f s of a silent server\n", waited);
    EXPECT_LT(waited, 12.0);
    // The button also becomes ready when the connection succeeds, so this flag tells that the
    // unlocking was the offline one.
    EXPECT_FALSE(GameManager::bEndConnection);
}

}  // namespace
