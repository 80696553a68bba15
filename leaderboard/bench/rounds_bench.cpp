// The cost of verified rounds in `make bench-server`. In this process: what the server's check
// of a record costs for a round of 200 moves (reading its text, checking it against its
// ticket and playing it again), beside its floors, the rules alone on the same text and the
// JSON reading alone. With --target HOST:PORT, through a live server: daily rounds sent with
// their tickets on a few connections, beside plain score reports on the same server.
// Usage: leaderboard_rounds [--rounds N] [--target HOST:PORT --seconds S --threads N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Verify.h"
#include "http_connection.h"
#include "round_player.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int rounds = 200;
    std::string host;
    int port = 0;
    double seconds = 5;
    int threads = 8;
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `pass` over every round until a second has passed; answers microseconds per move.
template <class Pass>
double MicrosecondsPerMove(size_t rounds, size_t moves, Pass pass) {
    size_t done = 0;
    const Clock::time_point began = Clock::now();
    while (SecondsSince(began) < 1.0) {
        for (size_t r = 0; r < rounds; ++r) pass(r);
        done += moves;
    }
    return SecondsSince(began) * 1e6 / static_cast<double>(done);
}

int Verification(const Options& o) {
    std::vector<std::string> texts;
    std::vector<std::uint64_t> seeds;
    size_t moves = 0;
    for (int r = 0; r < o.rounds; ++r) {
        seeds.push_back(1000 + static_cast<std::uint64_t>(r));
        rules::Record record = lbtest::RoundPlayer(r % 2 == 1, true).Play(seeds.back(), 4);
        moves += record.moves.size();
        texts.push_back(record.Text());
    }
    const size_t rounds = texts.size();
    long long checksum = 0;
    bool refused = false;
    const double server = MicrosecondsPerMove(rounds, moves, [&](size_t r) {
        const lb::Verdict v = lb::VerifyRound(texts[r], {seeds[r], true, 4, 1000});
        refused = refused || !v.ok();
        checksum += v.score;
    });
    const double rulesAlone = MicrosecondsPerMove(rounds, moves, [&](size_t r) {
        std::string why;
        auto record = rules::Record::Parse(texts[r], rules::Catalogue::Standard(), why);
        checksum += rules::PlayBack(*record, rules::Catalogue::Standard()).round.score();
    });
    const double json = MicrosecondsPerMove(rounds, moves, [&](size_t r) {
        checksum += static_cast<long long>(nlohmann::json::parse(texts[r]).size());
    });
    if (refused || checksum == 0) return 1;
    std::printf("rounds verified                      %8d   %.0f moves a round on average\n",
                o.rounds, static_cast<double>(moves) / o.rounds);
    std::printf("a round of 200 moves, the server     %8.1f us   (goal: well under 1000 us: %s)\n",
                server * 200, server * 200 < 500 ? "met" : "missed");
    std::printf("  the rules alone on the same text   %8.1f us   (%.2f of it)\n", rulesAlone * 200,
                rulesAlone / server);
    std::printf("  reading the JSON alone             %8.1f us   (%.2f of it)\n", json * 200,
                json / server);
    return 0;
}

struct Tally {
    std::vector<float> ms;
    long long errors = 0;
};

float Percentile(std::vector<float>& sorted, double q) {
    return sorted.empty() ? 0 : sorted[static_cast<size_t>(q * (sorted.size() - 1))];
}

// One player a connection: with `rounds`, a daily ticket and its round each time (the day's
// deal played once, its record sent with every ticket); without, a score report. The time of
// the PUT is what is counted.
void Drive(const Options& o, bool rounds, const std::string& record, Tally& tally) {
    benchhttp::Connection c(o.host, o.port);
    std::string body;
    if (c.Call("POST", "/v1/production/players", "", "", body) != 201) return void(++tally.errors);
    auto player = nlohmann::json::parse(body);
    const std::string token = player["token"], id = player["playerId"];
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(o.seconds));
    for (long long i = 0; Clock::now() < end; ++i) {
        std::string path = "/v1/production/leaderboards/scores/scores/" + id;
        std::string content = "{\"score\":" + std::to_string(i) + "}";
        if (rounds) {
            if (c.Call("POST", "/v1/production/rounds", token, "{\"kind\":\"daily\"}", body) !=
                201) {
                ++tally.errors;
                continue;
            }
            path =
                "/v1/production/rounds/" + nlohmann::json::parse(body)["ticket"].get<std::string>();
            content = record;
        }
        const Clock::time_point sent = Clock::now();
        if (c.Call("PUT", path, token, content, body) != 200) ++tally.errors;
        tally.ms.push_back(std::chrono::duration<float, std::milli>(Clock::now() - sent).count());
    }
}

// Answers the PUTs per second, and prints their figures.
double Through(const Options& o, bool rounds, const std::string& record, const char* label) {
    std::vector<Tally> tallies(static_cast<size_t>(o.threads));
    const Clock::time_point began = Clock::now();
    std::vector<std::thread> threads;
    for (auto& t : tallies) threads.emplace_back([&, &t = t] { Drive(o, rounds, record, t); });
    for (auto& t : threads) t.join();
    const double elapsed = SecondsSince(began);
    std::vector<float> all;
    long long errors = 0;
    for (auto& t : tallies) {
        all.insert(all.end(), t.ms.begin(), t.ms.end());
        errors += t.errors;
    }
    std::sort(all.begin(), all.end());
    const double rate = static_cast<double>(all.size()) / elapsed;
    std::printf("%-34s %8.0f /s   p50 %.3f ms   p99 %.3f ms   errors %lld\n", label, rate,
                Percentile(all, 0.5), Percentile(all, 0.99), errors);
    return rate;
}

int Served(const Options& o) {
    benchhttp::Connection c(o.host, o.port);
    std::string body;
    if (c.Call("POST", "/v1/production/players", "", "", body) != 201) return 1;
    const std::string token = nlohmann::json::parse(body)["token"];
    if (c.Call("POST", "/v1/production/rounds", token, "{\"kind\":\"daily\"}", body) != 201)
        return 1;
    auto ticket = nlohmann::json::parse(body);
    const std::string record =
        lbtest::RoundPlayer()
            .Play(std::stoull(ticket["seed"].get<std::string>()), ticket["rotations"])
            .Text();
    std::printf("through the server, %d connections, %.0f s each (a %zu-byte record)\n", o.threads,
                o.seconds, record.size());
    const double reports = Through(o, false, record, "score reports (the floor)");
    const double rounds = Through(o, true, record, "verified rounds sent with a ticket");
    std::printf(
        "verified rounds: %.2f of the score reports' rate (a round is a ticket, its\n"
        "check and three bookings; a report one write)\n",
        rounds / reports);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--rounds") o.rounds = std::max(1, std::stoi(value));
        if (name == "--seconds") o.seconds = std::stod(value);
        if (name == "--threads") o.threads = std::max(1, std::stoi(value));
        if (name == "--target") {
            o.host = value.substr(0, value.rfind(':'));
            o.port = std::stoi(value.substr(value.rfind(':') + 1));
        }
    }
    return o.port != 0 ? Served(o) : Verification(o);
}
