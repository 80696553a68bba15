#pragma once
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lbtest {

// A fresh folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lbtest-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A loopback port that was free a moment ago (for programs that cannot take port 0).
inline int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    close(fd);
    return ntohs(addr.sin_port);
}

// A program run in the background with its output in a file; killed at the end if still
// running.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& outputFile)
        : output_(outputFile) {
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = std::fopen(outputFile.c_str(), "w");
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) Signal(SIGKILL), Wait();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    // The exit status (or 128 + the signal), once it ends.
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    std::string Output() const {
        std::FILE* f = std::fopen(output_.c_str(), "r");
        if (!f) return "";
        std::string text;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        return text;
    }
    int pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string output_;
};

// Waits up to `seconds` for `ready`.
template <class F>
bool WaitFor(F ready, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

// Debian's redis-server on a free loopback port, its files in a temporary folder; every write
// is synced before Redis answers (appendfsync always, the setting the README recommends).
class RedisServer {
  public:
    RedisServer() { Start(); }
    void Start() {
        for (int attempt = 0; attempt < 5 && !child_; ++attempt) {
            port_ = port_ ? port_ : FreePort();
            child_.emplace("/usr/bin/redis-server",
                           std::vector<std::string>{"--port", std::to_string(port_), "--bind",
                                                    "127.0.0.1", "--dir", dir_.path().string(),
                                                    "--save", "", "--appendonly", "yes",
                                                    "--appendfsync", "always", "--daemonize", "no"},
                           dir_ / "redis.log");
            if (!WaitFor([&] { return Ping() || !child_->Running(); }) || !Ping()) {
                child_.reset();
                if (!restarting_) port_ = 0;  // taken meanwhile: try another
            }
        }
    }
    // Killed without warning and started again on the same port and files.
    void KillAndRestart() {
        child_->Signal(SIGKILL);
        child_->Wait();
        child_.reset();
        restarting_ = true;
        Start();
    }
    bool Ping() { return RedisCli({"PING"}) == "PONG"; }
    // One command through redis-cli; its output without the trailing newline.
    std::string RedisCli(const std::vector<std::string>& args) {
        std::string command = "redis-cli -h 127.0.0.1 -p " + std::to_string(port_);
        for (const auto& a : args) command += " '" + a + "'";
        command += " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            pclose(p);
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    bool up() const { return child_.has_value(); }
    int port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  private:
    TempDir dir_;
    int port_ = 0;
    bool restarting_ = false;
    std::optional<Child> child_;
};

// A leaderboard server process started on a free port.
class ServerProcess {
  public:
    ServerProcess(const std::string& store, const TempDir& dir, const std::string& name,
                  std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--store", store};
        args.insert(args.end(), extra.begin(), extra.end());
        child_.emplace(LEADERBOARD_PATH, args, dir / (name + ".log"));
        WaitFor([&] { return Port() > 0 || !child_->Running(); });
        port_ = Port();
    }
    int port() const { return port_; }
    Child& child() { return *child_; }

  private:
    int Port() const {
        std::string out = child_->Output();
        size_t at = out.find("listening on 127.0.0.1:");
        if (at == std::string::npos) return 0;
        return std::atoi(out.c_str() + at + std::string("listening on 127.0.0.1:").size());
    }
    std::optional<Child> child_;
    int port_ = 0;
};

struct Credential {
    std::string playerId;
    std::string token;
};

// The calls of the HTTP interface, for tests.
class ApiClient {
  public:
    explicit ApiClient(int port, std::string environment = "dev")
        : http_("127.0.0.1", port), environment_(std::move(environment)) {
        http_.set_connection_timeout(5);
        http_.set_tcp_nodelay(true);
        http_.set_read_timeout(10);
    }
    std::optional<Credential> SignUp() {
        auto res = http_.Post(("/v1/" + environment_ + "/players").c_str(), "", "application/json");
        if (!res || res->status != 201) return std::nullopt;
        auto body = nlohmann::json::parse(res->body);
        return Credential{body["playerId"], body["token"]};
    }
    httplib::Result Put(const Credential& c, const std::string& body,
                        const std::string& board = "scores") {
        return http_.Put(ScorePath(board, c.playerId).c_str(), Auth(c.token), body,
                         "application/json");
    }
    httplib::Result PutScore(const Credential& c, long long score) {
        return Put(c, "{\"score\":" + std::to_string(score) + "}");
    }
    httplib::Result Entry(const Credential& c) {
        return http_.Get(ScorePath("scores", c.playerId).c_str(), Auth(c.token));
    }
    nlohmann::json Top(int limit) {
        auto res = http_.Get(
            ("/v1/" + environment_ + "/leaderboards/scores/scores?limit=" + std::to_string(limit))
                .c_str());
        return res && res->status == 200 ? nlohmann::json::parse(res->body) : nlohmann::json();
    }
    httplib::Client& http() { return http_; }
    std::string ScorePath(const std::string& board, const std::string& player) const {
        return "/v1/" + environment_ + "/leaderboards/" + board + "/scores/" + player;
    }
    static httplib::Headers Auth(const std::string& token) {
        return {{"Authorization", "Bearer " + token}};
    }

  private:
    httplib::Client http_;
    std::string environment_;
};

}  // namespace lbtest
