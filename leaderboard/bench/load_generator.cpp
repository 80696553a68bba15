// The load of `make bench-server`: keep-alive connections on many threads, 80 % score
// reports and 20 % reads (own entry and the top 100, half each) over a population of signed-up
// players. Prints one line of figures: requests per second and latency percentiles.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::pair<std::string, int>> targets;  // spread over the threads
    int threads = 32;
    int players = 100000;
    double seconds = 10;
    double rate = 0;    // requests per second in all; 0: as fast as answers come
    bool half = false;  // after the run, another at half its rate, with the same players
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
    }
    return !o.targets.empty() && o.threads > 0 && o.players > 0;
}

std::unique_ptr<httplib::Client> Connect(const Options& o, int thread) {
    const auto& [host, port] = o.targets[thread % o.targets.size()];
    auto client = std::make_unique<httplib::Client>(host, port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_connection_timeout(5);
    client->set_read_timeout(10);
    return client;
}

// Signs up the players, spread over the threads.
std::vector<Player> SignUp(const Options& o) {
    std::vector<Player> players(o.players);
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < o.threads; ++t) {
        threads.emplace_back([&, t] {
            auto client = Connect(o, t);
            for (int i = next++; i < o.players; i = next++) {
                auto res =
                    client->Post("/v1/" + o.environment + "/players", "", "application/json");
                if (!res || res->status != 201) {
                    ++failed;
                    continue;
                }
                auto body = nlohmann::json::parse(res->body);
                players[i] = {body["playerId"], body["token"]};
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) std::fprintf(stderr, "load: %d sign-ups failed\n", failed.load());
    std::erase_if(players, [](const Player& p) { return p.id.empty(); });
    return players;
}

// One request of the mix; answers whether it succeeded.
bool OneRequest(httplib::Client& client, const Options& o, const std::vector<Player>& players,
                std::mt19937_64& random) {
    const Player& p = players[random() % players.size()];
    const std::string board = "/v1/" + o.environment + "/leaderboards/scores/scores";
    httplib::Headers auth{{"Authorization", "Bearer " + p.token}};
    int pick = static_cast<int>(random() % 10);
    auto send = [&]() {
        if (pick < 8) {
            std::string body = "{\"score\":" + std::to_string(random() % 5000000) + "}";
            return client.Put((board + "/" + p.id).c_str(), auth, body, "application/json");
        }
        if (pick == 8) return client.Get((board + "/" + p.id).c_str(), auth);
        return client.Get((board + "?limit=100").c_str());
    };
    httplib::Result res = send();
    return res && res->status == 200;
}

// Sends the mix for the set time; with a rate, each request is timed from the moment it was
// due, so a slow answer counts against every request it held up.
void Drive(const Options& o, const std::vector<Player>& players, int thread, Tally& tally) {
    auto client = Connect(o, thread);
    std::mt19937_64 random(12345 + thread);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(o.seconds));
    const double interval = o.rate > 0 ? o.threads / o.rate : 0;
    auto due = Clock::now();
    while (Clock::now() < end) {
        if (interval > 0) {
            std::this_thread::sleep_until(due);
        } else {
            due = Clock::now();
        }
        if (!OneRequest(*client, o, players, random)) ++tally.errors;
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
    std::vector<Tally> tallies(o.threads);
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < o.threads; ++t) {
        threads.emplace_back([&, t] { Drive(o, players, t, tallies[t]); });
    }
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

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: leaderboard_load --targets HOST:PORT[,HOST:PORT...] [--threads N] "
                     "[--players N] [--seconds S] [--rate R] [--half yes] [--environment E]\n");
        return 2;
    }
    std::vector<Player> players = SignUp(o);
    if (players.empty()) return 1;
    double rps = Run(o, players, o.rate, "run");
    if (o.half) Run(o, players, rps / 2, "half");
    return 0;  // errors are in the figures
}
