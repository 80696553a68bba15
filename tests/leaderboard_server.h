/*
 * Starts real server processes for tests and reaches them over loopback. Both classes spawn a
 * child with its output sent to a log, poll until it answers, and end it with SIGTERM and a wait,
 * so no process outlives its object. Redis is handed a port probed beforehand, while the
 * leaderboard server first listens on port 0 and its real port is read from its log. That port is
 * then kept, so a stopped server comes back at the same address. Requests made through the server
 * class block the caller; the game's own requests are waited for by stepping the engine.
 */
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "platform/curl/CurlTransport.h"

// Debian's redis-server on a loopback port of its own, its files in `dir`, stopped at the end.
// The port is one the system had free a moment before: when another process took it meanwhile,
// Redis ends and another port is tried.
class RedisProcess {
  public:
    explicit RedisProcess(std::string dir) : dir_(std::move(dir)) {
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) Start();
    }
    // The wait after the signal reaps the child and holds the test until Redis has let go of its
    // port and files.
    ~RedisProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // A copy would hold the same process id and signal it a second time.
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    // False once all five attempts have failed; a test has to ask before it uses url().
    bool up() const { return pid_ > 0; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  private:
    // Binding to port 0, left so by the zeroed address, makes the system choose a free port, and
    // getsockname reads back which. Closing the socket frees it for Redis.
    static int ProbedPort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
        close(fd);
        return ntohs(addr.sin_port);
    }
    // An accepted TCP connection is enough; no Redis command is sent.
    static bool Answers(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool open = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return open;
    }
    // One attempt: leaves pid_ positive when Redis answers and -1 otherwise, which is what the
    // constructor's loop tests.
    void Start() {
        port_ = ProbedPort();
        // Without daemonizing, Redis stays the very child that was spawned, so pid_ remains the
        // process to signal and wait for.
        std::vector<std::string> args{"/usr/bin/redis-server",
                                      "--port",
                                      std::to_string(port_),
                                      "--bind",
                                      "127.0.0.1",
                                      "--dir",
                                      dir_,
                                      "--save",
                                      "",
                                      "--appendonly",
                                      "no",
                                      "--daemonize",
                                      "no"};
        std::vector<char*> argv;
        // These pointers go into the strings of `args`, which must stay unchanged until the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = dir_ + "/redis.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Appending keeps the output of earlier attempts, since they share one log.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const bool spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // After a failed spawn the process id is unspecified, so it is set back to the value that
        // means none.
        if (!spawned) {
            pid_ = -1;
            return;
        }
        // Up to 500 tries 10 ms apart, about five seconds, for Redis to open its port.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;  // the port was taken
            if (Answers(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Our leaderboard server, the program built beside the game, on a loopback port with its
// store (by default a SQLite file in the test's folder); stopped at the end.
class LeaderboardServer {
  public:
    explicit LeaderboardServer(std::string dir, std::vector<std::string> extra = {},
                               std::string store = "")
        : dir_(std::move(dir)), extra_(std::move(extra)), store_(std::move(store)) {
        if (store_.empty()) store_ = "sqlite:" + dir_ + "/scores.db";
        // Runs in the body, when all members exist: Start already sends requests through
        // transport_.
        Start();
    }
    ~LeaderboardServer() { Stop(); }
    LeaderboardServer(const LeaderboardServer&) = delete;
    LeaderboardServer& operator=(const LeaderboardServer&) = delete;

    // Starts it, on the port it had before if it ran already.
    void Start() {
        // A new log for each start, server-1.log and then server-2.log, keeps the output of
        // earlier runs.
        std::string log = dir_ + "/server-" + std::to_string(++starts_) + ".log";
        // On the first start port_ is 0, which leaves the choice to the system; later starts pass
        // the known port, so addresses handed out before stay valid.
        std::vector<std::string> args{LEADERBOARD_PATH, "--listen",
                                      "127.0.0.1:" + std::to_string(port_), "--store", store_};
        args.insert(args.end(), extra_.begin(), extra_.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        const std::string said = "listening on 127.0.0.1:";
        // Skipped on a later start, when the port is already known. The log is read afresh each
        // time, as the line may not be written yet.
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::string out = enginetest::ReadFile(log);
            if (size_t at = out.find(said); at != std::string::npos) {
                port_ = std::atoi(out.c_str() + at + said.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Having the port is not enough: the server counts as started when its health request is
        // answered with 200.
        for (int i = 0; i < 500 && Call("GET", "/health").status != 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Stopped and started again on the same port and store, with other settings.
    void Restart(std::vector<std::string> extra) {
        // The old process must be gone first, as the new one listens on the same port and opens
        // the same store.
        Stop();
        // Replaces the earlier extra arguments, it does not add to them.
        extra_ = std::move(extra);
        Start();
    }
    // Does nothing when already stopped, so a test may stop the server itself before the
    // destructor does. port_ and store_ are left for the next Start.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // One request, waited for.
    eng::services::HttpResponse Call(const std::string& method, const std::string& path,
                                     const std::string& body = "", const std::string& token = "") {
        eng::services::HttpRequest request{method, url() + path, {}, body};
        if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
        // The callback refers to this local promise, which is sound because get() holds the
        // function until the answer is set. The engine takes no steps meanwhile.
        std::promise<eng::services::HttpResponse> answer;
        auto future = answer.get_future();
        transport_.Send(request, [&](eng::services::HttpResponse r) { answer.set_value(r); });
        return future.get();
    }
    nlohmann::json Json(const std::string& method, const std::string& path,
                        const std::string& body = "", const std::string& token = "") {
        // Parsing without exceptions: a body that is not JSON gives a discarded value, on which
        // contains() is false.
        return nlohmann::json::parse(Call(method, path, body, token).body, nullptr, false);
    }

  private:
    std::string dir_;
    std::vector<std::string> extra_;
    std::string store_;
    // 0 until the first start has read the port from the log.
    int port_ = 0;
    int starts_ = 0;
    pid_t pid_ = -1;
    eng::curl::CurlTransport transport_;
};

// Steps frames while answers arrive over the network: a millisecond of wall time per frame, so
// that a request has time to come back, up to `seconds` of wall time.
template <class F>
bool StepUntilAnswered(eng::Engine& engine, F done, double seconds = 20) {
    // The steady clock is not moved by changes to the system time; 20 seconds become 20000 ms, and
    // fractions such as 0.5 become 500.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        // Asked before stepping, so a condition that already holds costs no frame.
        if (done()) return true;
        engine.Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, because the last frame may have brought the answer just as the time ran
    // out.
    return done();
}
