// How fast the rules play a recorded round back, as a server checking a round or a replay
// does: moves per second on one core, the record already read and read from its text, and
// the cost of a round of 200 moves. The rounds are played first by a simple player on the
// model itself (each piece onto its first free place, most lines first).
// Usage: verify_bench [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "round_player.h"
#include "rules/Record.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    std::vector<rules::Record> records;
    std::vector<std::string> texts;
    std::size_t moves = 0;
    for (int r = 0; r < rounds; ++r) {
        records.push_back(lbtest::RoundPlayer().Play(static_cast<std::uint64_t>(r) + 1));
        texts.push_back(records.back().Text());
        moves += records.back().moves.size();
    }
    const rules::Catalogue& pieces = rules::Catalogue::Standard();
    // Played back until a second has passed, so the figure holds on a noisy machine.
    std::size_t verified = 0;
    long long checksum = 0;
    const Clock::time_point began = Clock::now();
    while (SecondsSince(began) < 1.0) {
        for (const rules::Record& record : records) {
            const rules::Replay replay = rules::PlayBack(record, pieces);
            checksum += replay.round.score();
            verified += replay.made;
        }
    }
    const double playback = static_cast<double>(verified) / SecondsSince(began);
    std::size_t read = 0;
    std::string why;
    const Clock::time_point parsing = Clock::now();
    while (SecondsSince(parsing) < 1.0) {
        for (const std::string& text : texts) {
            const auto record = rules::Record::Parse(text, pieces, why);
            if (!record) return 1;
            read += rules::PlayBack(*record, pieces).made;
        }
    }
    const double fromText = static_cast<double>(read) / SecondsSince(parsing);
    std::printf("rounds played back                 %10d   %zu moves, %.0f a round\n", rounds,
                moves, static_cast<double>(moves) / rounds);
    std::printf("moves verified per second, 1 core  %10.0f   (goal 1,000,000: %s)\n", playback,
                playback >= 1e6 ? "met" : "missed");
    std::printf("  read from the record's text too  %10.0f\n", fromText);
    std::printf("a round of 200 moves verified in   %10.1f us (from its text: %.1f us)\n",
                200e6 / playback, 200e6 / fromText);
    return checksum == 0 ? 1 : 0;
}
