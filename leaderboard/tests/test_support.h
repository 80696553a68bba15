/*
 * Starts real server and Redis processes for a test and talks to them over loopback sockets.
 * RedisServer and ServerProcess each own a Child, which forks the program and sends its output to
 * a log in a TempDir; ServerProcess polls that log to learn which port the server took. The url of
 * a RedisServer can serve as the store given to ServerProcess, whose port then goes to ApiClient,
 * HttpClient or RawConnection. ApiClient builds paths and headers on top of HttpClient, while
 * RawConnection sends bytes exactly as given. A failed HTTP exchange comes back as an empty
 * Result, so callers test it before use.
 */
#pragma once
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lbtest {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// A fresh folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X's in place and creates the folder, so the pattern has to be
        // a writable string of our own.
        std::string pattern = (std::filesystem::temp_directory_path() / "lbtest-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error_code a failed removal is dropped; an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Only joins the names. Nothing is created, so the file may not exist yet.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string. Code that polls a log relies on this,
// since the log may not have been created yet.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// A loopback port that was free a moment ago (for programs that cannot take port 0).
inline int FreePort() {
    // Binding to port 0 makes the kernel pick an unused port, and getsockname reads back which
    // one. Closing the socket releases it, so another process can take it before the caller does;
    // RedisServer::Start retries for that reason.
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

// The resident size of a process, in MiB.
inline double ResidentMiB(int pid) {
    // The line looks like "VmRSS:   2048 kB": stod skips the blanks and stops at the unit, so 2048
    // / 1024 gives 2.0. A process that is gone has no status file, which gives -1.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// A program run in the background with its output in a file; killed at the end if still
// running.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& outputFile, const std::vector<std::string>& environment = {})
        : output_(outputFile) {
        // Both processes go on from here: the parent with the child's id in pid_, the child with
        // 0. The child's branch must end in execv or _exit, or a second copy of the test program
        // would carry on running.
        pid_ = fork();
        if (pid_ == 0) {
            // Opened in the child, so the parent may look for the log before it exists. Mode "w"
            // empties it, so a restart into the same file starts a new log.
            FILE* out = std::fopen(outputFile.c_str(), "w");
            // Both streams share one open file and one write position, so normal output and errors
            // land in the order they were written.
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
            // putenv keeps the pointer instead of copying; the strings stay alive until execv
            // replaces the process. Done after the fork, it leaves the test program's own
            // environment unchanged.
            for (const auto& e : environment) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
            // copied from the parent, which would otherwise be written twice. 127 is what shells
            // report for a command that was not found.
            _exit(127);
        }
    }
    ~Child() {
        // SIGCONT wakes a process left stopped, SIGKILL cannot be caught or ignored, and Wait
        // reaps it so that no zombie remains.
        if (pid_ > 0) Signal(SIGCONT), Signal(SIGKILL), Wait();
    }
    // Two copies would both signal and reap the same process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Signal(int signal) {
        // The guard matters: kill with a pid of -1 signals every process the user may signal.
        if (pid_ > 0) kill(pid_, signal);
    }
    // The exit status (or 128 + the signal), once it ends.
    int Wait() {
        int status = 0;
        // Blocks for as long as the process runs, so end it first or use WaitFor where it might
        // hang. Once reaped, its id can be given to another process, hence the reset of pid_.
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // An exit(3) gives 3; a process ended by SIGKILL, signal 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The exit status, or nothing if it is still running after `seconds`.
    std::optional<int> WaitFor(double seconds) {
        // The steady clock is not moved by changes to the system time.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // WNOHANG makes waitpid return 0 at once while the process runs. The call that returns
            // the pid also reaps it, so this status can be had only once.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // pid_ is kept, so the caller can still signal the process or wait again.
        return std::nullopt;
    }
    // 0 means still running. After the end the first call returns the pid and later ones -1, so
    // the answer stays false.
    bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    std::string Output() const { return ReadFile(output_); }
    int pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string output_;
};

// Waits up to `seconds` for `ready`.
template <class F>
bool WaitFor(F ready, double seconds = 10) {
    // Fractions of a second survive down to the millisecond: 0.25 gives 250.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last try, so that a condition met during the final sleep counts and a limit of 0 still
    // tests once. `ready` must therefore bear being called repeatedly.
    return ready();
}

// An answer: status, headers (by lower-case name) and body.
struct Response {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    // Send stores the names in lower case, so the name asked for is lowered too: "Retry-After"
    // finds "retry-after". A missing header and an empty one both give "".
    std::string header(std::string name) const {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
    // The last argument turns exceptions off: a body that is not JSON gives a discarded value
    // instead of a throw.
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};
using Result = std::optional<Response>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// HTTP/1.1 over one kept-alive connection, opened again when the server closed it; every call
// is bounded by `seconds`.
class HttpClient {
  public:
    // Nothing is opened here; the first Send connects.
    explicit HttpClient(int port, double seconds = 10) : port_(port), seconds_(seconds) {}

    Result Send(const std::string& method, const std::string& target, const std::string& body = "",
                const Headers& headers = {}) {
        // The first attempt may meet a kept-alive connection that has gone away; the second then
        // starts on a new one. The whole request is repeated after any error, so one whose answer
        // got lost can reach the server twice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A refused connect ends the call at once, without a second attempt.
            if (!socket_.is_open() && !Connect()) return std::nullopt;
            http::request<http::string_body> req;
            req.method_string(method);
            req.target(target);
            req.version(11);
            // HTTP/1.1 requires Host. Set before the caller's headers, it can be replaced by them;
            // since set replaces, a name given twice keeps its last value.
            req.set(http::field::host, "127.0.0.1");
            for (const auto& [name, value] : headers) req.set(name, value);
            req.body() = body;
            // Writes Content-Length. A PUT or POST gets it even with an empty body, as
            // "Content-Length: 0"; a GET without a body goes out with none.
            if (!body.empty() || method == "PUT" || method == "POST") req.prepare_payload();
            boost::system::error_code error;
            http::write(socket_, req, error);
            http::response_parser<http::string_body> parser;
            // 64 << 20 is 67108864 bytes. Beast's default for responses is 8 MiB, and a body over
            // the limit ends in an error.
            parser.body_limit(64 << 20);
            // The read may take in bytes beyond this answer. They stay in buffer_ for the next
            // call, which is why the buffer belongs to the connection and Close empties it.
            if (!error) http::read(socket_, buffer_, parser, error);
            if (error) {
                Close();
                continue;  // a kept-alive connection the server closed meanwhile
            }
            Response response;
            auto message = parser.release();
            response.status = message.result_int();
            for (const auto& field : message) {
                std::string name(field.name_string());
                for (char& c : name) c = static_cast<char>(std::tolower(c));
                // Of a repeated header only the last value is kept.
                response.headers[name] = std::string(field.value());
            }
            response.body = message.body();
            // The server has announced that it will close. Closing now spares the next Send a
            // failed first attempt.
            if (!message.keep_alive()) Close();
            return response;
        }
        return std::nullopt;
    }
    Result Get(const std::string& target, const Headers& headers = {}) {
        return Send("GET", target, "", headers);
    }
    void Close() {
        boost::system::error_code ignored;
        socket_.close(ignored);
        buffer_.clear();
    }

  private:
    bool Connect() {
        boost::system::error_code error;
        // connect opens a closed socket by itself, so coming back after Close needs no other step.
        socket_.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)},
                        error);
        if (error) return false;
        // Splits the limit into whole seconds and microseconds: 2.5 becomes 2 and 500000.
        timeval limit{static_cast<time_t>(seconds_),
                      static_cast<suseconds_t>((seconds_ - int(seconds_)) * 1e6)};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return true;
    }

    int port_;
    double seconds_;
    // Must stay above socket_: members are built in this order and destroyed in reverse, and the
    // socket uses the context all its life.
    asio::io_context io_;
    asio::ip::tcp::socket socket_{io_};
    boost::beast::flat_buffer buffer_;
};

// A plain socket for what no well-behaved client sends: floods, trickles, pipelines. It may
// come from another loopback address (127.0.0.2 ...), so that per-address caps tell it apart.
class RawConnection {
  public:
    explicit RawConnection(int port, const std::string& from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        // Done before connect, which would otherwise choose the source address itself. The port is
        // left at 0, so the kernel picks one.
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<unsigned short>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Success means that the kernel completed the handshake; the server may not have accepted
        // the connection yet.
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Whatever of `bytes` the server took before it closed the connection.
    size_t Send(const std::string& bytes) {
        // send may take only part of the bytes, so the loop goes on from where it stopped. The
        // count is what the local kernel took; the server may have read less.
        size_t done = 0;
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the other side closed would raise
            // SIGPIPE and end the test program. This way it fails and the loop stops.
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    // Reads until the server closes the connection, `until` appears, or `seconds` pass.
    std::string Receive(double seconds, const std::string& until = "") {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string got;
        // Reset on each call, so closed() tells how the latest Receive ended.
        closed_ = false;
        while (std::chrono::steady_clock::now() < end) {
            // Each recv waits at most 20 ms, so the deadline is looked at regularly even when
            // nothing arrives.
            timeval wait{0, 20000};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[65536];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // 0 is an orderly close, and errors such as a reset count as closed too. EAGAIN only
            // says that the 20 ms passed without data.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed_ = true;
                break;
            }
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
            // Searches all that has come, because the marker may be split over two reads. Bytes
            // that arrived after it are returned as well.
            if (!until.empty() && got.find(until) != std::string::npos) break;
        }
        return got;
    }
    // Whether what has come so far, without waiting, is the server's fast 503.
    bool TurnedAway() {
        // Takes these bytes off the stream, so a later Receive will not see them. With nothing
        // there yet recv gives -1 and the answer is false, which does not prove that the
        // connection was let in.
        char buffer[512];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 && std::string(buffer, static_cast<size_t>(n)).rfind("HTTP/1.1 503", 0) == 0;
    }
    // Reads until `count` whole answers have come (or the time is up).
    std::string ReceiveAnswers(int count, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string got;
        // A connection that an earlier Receive found closed gives an empty string at once.
        while (std::chrono::steady_clock::now() < end && !closed_) {
            got += Receive(0.05);
            // The status lines alone would be enough as soon as the last answer's headers arrive;
            // the closing brace shows that its JSON body has come too. Answers ending otherwise
            // are read until the time is up. On an empty string rfind gives npos, which equals 0 -
            // 1 wrapped around, hence the length test.
            if (Answers(got) >= count && got.size() >= 4 && got.rfind("}") == got.size() - 1) {
                break;
            }
        }
        return got;
    }
    bool closed() const { return closed_; }
    // Counts the answers in a stream of responses by their status lines.
    static int Answers(const std::string& received) {
        int n = 0;
        for (size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
             at = received.find("HTTP/1.1 ", at + 1)) {
            ++n;
        }
        return n;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

// Debian's redis-server on a free loopback port, its files in a temporary folder; every write
// is synced before Redis answers (appendfsync always, the setting the README recommends).
class RedisServer {
  public:
    // With a password, Redis asks every connection to log in first.
    explicit RedisServer(std::string password = "") : password_(std::move(password)) {
        // Set before Start, which adds it to the arguments every time, so a restarted server asks
        // for the same password.
        if (!password_.empty()) extra_ = {"--requirepass", password_};
        Start();
    }
    void Start() {
        // Ends as soon as a server has answered. After five failures child_ stays empty and up()
        // is false.
        for (int attempt = 0; attempt < 5 && !child_; ++attempt) {
            port_ = port_ ? port_ : FreePort();
            // The same folder is passed every time, so a restarted server finds its append-only
            // file again. Staying in the foreground keeps the forked pid the pid of Redis itself,
            // which the signals need.
            std::vector<std::string> args{"--port",        std::to_string(port_),
                                          "--bind",        "127.0.0.1",
                                          "--dir",         dir_.path().string(),
                                          "--save",        "",
                                          "--appendonly",  "yes",
                                          "--appendfsync", "always",
                                          "--daemonize",   "no"};
            args.insert(args.end(), extra_.begin(), extra_.end());
            child_.emplace("/usr/bin/redis-server", args, dir_ / "redis.log");
            // Waiting stops on an answer or on the end of the process, such as when the port is
            // taken; the second Ping tells the two apart.
            if (!WaitFor([&] { return Ping() || !child_->Running(); }) || !Ping()) {
                child_.reset();
                // After Kill the port is kept instead, since clients already hold it.
                if (!restarting_) port_ = 0;  // taken meanwhile: try another
            }
        }
    }
    // Killed without warning and started again on the same port and files.
    void KillAndRestart() {
        Kill();
        Start();
    }
    void Kill() {
        // Needs a running server: child_ is dereferenced unchecked here, in Pause and in Resume.
        // Wait returns once the process is gone, so its port is released before Start binds it
        // again.
        child_->Signal(SIGKILL);
        child_->Wait();
        child_.reset();
        restarting_ = true;
    }
    // A stopped Redis keeps its connections open but answers nothing, so it looks hung rather than
    // dead.
    void Pause() { child_->Signal(SIGSTOP); }
    void Resume() { child_->Signal(SIGCONT); }
    bool Ping() { return RedisCli({"PING"}).find("PONG") != std::string::npos; }
    // One command through redis-cli; its output without the trailing newline.
    std::string RedisCli(const std::vector<std::string>& args) {
        // The shell runs this line. Single quotes keep blanks and dollar signs literal, so neither
        // the arguments nor the password may hold a single quote.
        std::string command = "redis-cli -h 127.0.0.1 -p " + std::to_string(port_);
        if (!password_.empty()) command += " --no-auth-warning -a '" + password_ + "'";
        for (const auto& a : args) command += " '" + a + "'";
        // Complaints are dropped, so a server that cannot be reached gives an empty string, which
        // Ping reads as false.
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
    // Must stay above child_: destruction runs in reverse, so Redis is ended before its folder is
    // removed.
    TempDir dir_;
    std::string password_;
    std::vector<std::string> extra_;
    int port_ = 0;
    bool restarting_ = false;
    std::optional<Child> child_;
};

// A leaderboard server process started on a free port.
class ServerProcess {
  public:
    ServerProcess(const std::string& store, const TempDir& dir, const std::string& name,
                  std::vector<std::string> extra = {}, std::vector<std::string> environment = {}) {
        // No store: the one the environment names.
        std::vector<std::string> args{"--listen", "127.0.0.1:0"};
        if (!store.empty()) args.insert(args.end(), {"--store", store});
        args.insert(args.end(), extra.begin(), extra.end());
        child_.emplace(LEADERBOARD_PATH, args, dir / (name + ".log"), environment);
        // A server that exits early ends the wait at once, and port() is then 0. Its log can still
        // be read through child().
        WaitFor([&] { return Port() > 0 || !child_->Running(); });
        port_ = Port();
    }
    int port() const { return port_; }
    Child& child() { return *child_; }

  private:
    int Port() const {
        std::string out = child_->Output();
        const std::string said = "listening on 127.0.0.1:";
        size_t at = out.find(said);
        // 0 stands for not listening yet; no server can really listen on it.
        if (at == std::string::npos) return 0;
        return std::atoi(out.c_str() + at + said.size());
    }
    std::optional<Child> child_;
    int port_ = 0;
};

// The id goes into the path of a request, the token into its Authorization header.
struct Credential {
    std::string playerId;
    std::string token;
};

// The calls of the HTTP interface, for tests.
class ApiClient {
  public:
    explicit ApiClient(int port, std::string environment = "dev")
        : http_(port), environment_(std::move(environment)) {}
    std::optional<Credential> SignUp() {
        auto res = http_.Send("POST", "/v1/" + environment_ + "/players");
        if (!res || res->status != 201) return std::nullopt;
        auto body = res->json();
        // A 201 without either field throws here, so the test stops instead of going on with an
        // empty id or token.
        return Credential{body["playerId"], body["token"]};
    }
    // The body is sent as given, so a test can also send one that is malformed.
    Result Put(const Credential& c, const std::string& body, const std::string& board = "scores") {
        return http_.Send("PUT", ScorePath(board, c.playerId), body, Auth(c.token));
    }
    Result PutScore(const Credential& c, long long score) {
        return Put(c, "{\"score\":" + std::to_string(score) + "}");
    }
    Result Entry(const Credential& c) {
        return http_.Get(ScorePath("scores", c.playerId), Auth(c.token));
    }
    nlohmann::json Top(int limit) {
        // Sent without a token, unlike the calls on a single player's score. Failures give a null
        // json.
        auto res = http_.Get("/v1/" + environment_ +
                             "/leaderboards/scores/scores?limit=" + std::to_string(limit));
        return res && res->status == 200 ? res->json() : nlohmann::json();
    }
    HttpClient& http() { return http_; }
    // The parts are joined without escaping, so they must already be fit for a URL.
    std::string ScorePath(const std::string& board, const std::string& player) const {
        return "/v1/" + environment_ + "/leaderboards/" + board + "/scores/" + player;
    }
    static Headers Auth(const std::string& token) {
        return {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
    }

  private:
    HttpClient http_;
    std::string environment_;
};

// The stored score of a player through their own-entry read: -1 without one, -2 on failure.
inline long long StoredScore(int port, const Credential& c) {
    // A new client and connection for each call, independent of any that the test holds.
    ApiClient api(port);
    auto res = api.Entry(c);
    if (!res || res->status != 200) return -2;
    auto body = res->json();
    // A missing "entry" counts as null too and gives -1.
    return body["entry"].is_null() ? -1 : body["entry"]["score"].get<long long>();
}

}  // namespace lbtest
