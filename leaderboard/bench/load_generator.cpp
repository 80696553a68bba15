// The load of `make bench-server`: keep-alive connections, one a thread, sending the mix of
// a game's calls (40 % own entry, 40 % top 10, 10 % score report, 10 % sign-up) over a
// population of signed-up players. Prints one line of figures: requests per second and
// latency percentiles. `--ranks yes` instead times own-entry reads of the players ranked
// first and last; `--idle N` holds N idle connections for the set time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "http_connection.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::pair<std::string, int>> targets;  // spread over the threads
    int threads = 32;
    int players = 100000;
    double seconds = 10;
    double rate = 0;     // requests per second in all; 0: as fast as answers come
    bool half = false;   // after the run, another at half its rate, with the same players
    bool ranks = false;  // time the own-entry reads of the first and the last ranked
    int idle = 0;        // hold this many idle connections instead
    std::string environment = "production";
};

struct Player {
    std::string id;
    std::string token;
};

struct Tally {
    std::vector<float> latenciesMs;
    long long errors = 0;
};

bool ParseTargets(const std::string& text, Options& o) {
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = part.rfind(':');
        if (colon == std::string::npos) return false;
        o.targets.emplace_back(part.substr(0, colon), std::stoi(part.substr(colon + 1)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !o.targets.empty();
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--targets" && !ParseTargets(value, o)) return false;
        if (name == "--threads") o.threads = std::stoi(value);
        if (name == "--players") o.players = std::stoi(value);
        if (name == "--seconds") o.seconds = std::stod(value);
        if (name == "--rate") o.rate = std::stod(value);
        if (name == "--environment") o.environment = value;
        if (name == "--half") o.half = value == "yes";
        if (name == "--ranks") o.ranks = value == "yes";
        if (name == "--idle") o.idle = std::stoi(value);
    }
    return !o.targets.empty() && o.threads > 0 && o.players > 0;
}

using benchhttp::Connection;

std::unique_ptr<Connection> Connect(const Options& o, int thread) {
    const auto& [host, port] = o.targets[thread % o.targets.size()];
    return std::make_unique<Connection>(host, port);
}

std::optional<Player> SignUpOne(Connection& c, const Options& o) {
    std::string body;
    if (c.Call("POST", "/v1/" + o.environment + "/players", "", "", body) != 201) return {};
    auto made = nlohmann::json::parse(body, nullptr, false);
    if (!made.is_object()) return {};
    return Player{made["playerId"], made["token"]};
}

// Signs up the players, spread over the threads, each with a first score (so that the board
// holds them all).
std::vector<Player> SignUp(const Options& o) {
    std::vector<Player> players(o.players);
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < o.threads; ++t) {
        threads.emplace_back([&, t] {
            auto c = Connect(o, t);
            std::string body;
            for (int i = next++; i < o.players; i = next++) {
                auto made = SignUpOne(*c, o);
                if (!made) {
                    ++failed;
                    c = Connect(o, t);
                    continue;
                }
                players[i] = *made;
                // Player i scores i: the last signed up ranks first.
                c->Call("PUT", "/v1/" + o.environment + "/leaderboards/scores/scores/" + made->id,
                        made->token, "{\"score\":" + std::to_string(i) + "}", body);
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) std::fprintf(stderr, "load: %d sign-ups failed\n", failed.load());
    std::erase_if(players, [](const Player& p) { return p.id.empty(); });
    return players;
}

// The next request of the mix (40 % own entry, 40 % top 10, 10 % score report, 10 % sign-up),
// written whole into `out`.
void MixRequest(const Options& o, const std::vector<Player>& players, std::mt19937_64& random,
                std::string& out) {
    const Player& p = players[random() % players.size()];
    const std::string board = "/v1/" + o.environment + "/leaderboards/scores/scores";
    const std::string auth = "Authorization: Bearer " + p.token + "\r\n";
    int pick = static_cast<int>(random() % 10);
    if (pick < 4) {
        out = "GET " + board + "/" + p.id + " HTTP/1.1\r\nHost: bench\r\n" + auth + "\r\n";
    } else if (pick < 8) {
        out = "GET " + board + "?limit=10 HTTP/1.1\r\nHost: bench\r\n\r\n";
    } else if (pick == 8) {
        std::string body = "{\"score\":" + std::to_string(random() % 5000000) + "}";
        out = "PUT " + board + "/" + p.id + " HTTP/1.1\r\nHost: bench\r\n" + auth +
              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        out = "POST /v1/" + o.environment + "/players HTTP/1.1\r\nHost: bench\r\n\r\n";
    }
}

// Takes one whole answer off the front of `buffer`: its status, or 0 while incomplete.
int TakeAnswer(std::string& buffer, std::string& body) {
    size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t length = 0;
    size_t at = buffer.find("Content-Length: ");
    if (at != std::string::npos && at < end) length = std::stoul(buffer.substr(at + 16));
    if (buffer.size() < end + 4 + length) return 0;
    int status = std::atoi(buffer.c_str() + 9);
    body = buffer.substr(end + 4, length);
    buffer.erase(0, end + 4 + length);
    return status;
}

// The mix on one connection as a coroutine: requests one after another, each timed from the
// moment it was due (with a rate, a slow answer counts against every request it held up).
asio::awaitable<void> Drive(const Options& o, const std::vector<Player>& players, int index,
                            Clock::time_point end, Tally& tally) {
    auto executor = co_await asio::this_coro::executor;
    const auto& [host, port] = o.targets[index % o.targets.size()];
    tcp::socket socket(executor);
    boost::system::error_code error;
    socket.connect({asio::ip::make_address(host), static_cast<unsigned short>(port)}, error);
    if (error) {
        ++tally.errors;
        co_return;
    }
    socket.set_option(tcp::no_delay(true));
    asio::steady_timer pacing(executor);
    std::mt19937_64 random(12345 + index);
    const double interval = o.rate > 0 ? o.threads / o.rate : 0;
    auto due = Clock::now();
    std::string buffer, request, body;
    char chunk[16384];
    while (Clock::now() < end) {
        if (interval > 0) {
            pacing.expires_at(due);
            co_await pacing.async_wait(asio::redirect_error(asio::use_awaitable, error));
        } else {
            due = Clock::now();
        }
        MixRequest(o, players, random, request);
        co_await asio::async_write(socket, asio::buffer(request),
                                   asio::redirect_error(asio::use_awaitable, error));
        int status = 0;
        while (!error && !(status = TakeAnswer(buffer, body))) {
            size_t n = co_await socket.async_read_some(
                asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
            buffer.append(chunk, n);
        }
        if (error) break;
        if (status != 200 && status != 201) ++tally.errors;
        tally.latenciesMs.push_back(
            std::chrono::duration<float, std::milli>(Clock::now() - due).count());
        if (interval > 0) {
            due += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(interval));
        }
    }
}

float Percentile(std::vector<float>& sorted, double q) {
    if (sorted.empty()) return 0;
    size_t at = static_cast<size_t>(q * (sorted.size() - 1));
    return sorted[at];
}

// Drives the mix at `rate` (0: flat out) and prints one line of figures headed `label`;
// answers the requests per second.
double Run(const Options& base, const std::vector<Player>& players, double rate,
           const char* label) {
    Options o = base;
    o.rate = rate;
    // The connections as coroutines on a few event loops, so that the load costs less than
    // what it measures.
    std::vector<Tally> tallies(o.threads);
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(o.seconds));
    const int loops = std::min(4, o.threads);
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < loops; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    for (int t = 0; t < o.threads; ++t) {
        asio::co_spawn(*contexts[t % loops], Drive(o, players, t, end, tallies[t]), asio::detached);
    }
    std::vector<std::thread> threads;
    for (auto& c : contexts) threads.emplace_back([&c] { c->run(); });
    for (auto& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    long long errors = 0;
    for (auto& t : tallies) {
        all.insert(all.end(), t.latenciesMs.begin(), t.latenciesMs.end());
        errors += t.errors;
    }
    std::sort(all.begin(), all.end());
    double rps = all.size() / elapsed;
    std::printf("%s requests %zu errors %lld rps %.0f p50_ms %.3f p99_ms %.3f\n", label, all.size(),
                errors, rps, Percentile(all, 0.50), Percentile(all, 0.99));
    std::fflush(stdout);
    return rps;
}

// Microseconds a sequential own-entry read takes for the players ranked first and last.
int TimeRanks(const Options& o, const std::vector<Player>& players) {
    auto c = Connect(o, 0);
    auto time = [&](const Player& p) {
        const std::string path = "/v1/" + o.environment + "/leaderboards/scores/scores/" + p.id;
        std::string body;
        const int reads = 2000;
        auto start = Clock::now();
        for (int i = 0; i < reads; ++i) c->Call("GET", path, p.token, "", body);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / reads;
    };
    double first = time(players.back()), last = time(players.front());
    std::printf("ranks players %zu first_us %.1f last_us %.1f\n", players.size(), first, last);
    return 0;
}

// Opens the connections, each sending nothing, and keeps them for the set time.
int HoldIdle(const Options& o) {
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < o.idle; ++i) held.push_back(Connect(o, i));
    int open = 0;
    for (auto& c : held) open += c->ok();
    std::printf("idle open %d\n", open);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: leaderboard_load --targets HOST:PORT[,HOST:PORT...] [--threads N] "
                     "[--players N] [--seconds S] [--rate R] [--half yes] [--ranks yes] "
                     "[--idle N] [--environment E]\n");
        return 2;
    }
    if (o.idle > 0) return HoldIdle(o);
    std::vector<Player> players = SignUp(o);
    if (players.empty()) return 1;
    if (o.ranks) return TimeRanks(o, players);
    double rps = Run(o, players, o.rate, "run");
    if (o.half) Run(o, players, rps / 2, "half");
    return 0;  // errors are in the figures
}
