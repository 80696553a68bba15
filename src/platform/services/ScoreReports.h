#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/OnlineServices.h"

namespace eng::services {

// The reports of one player's running score, several a second while they play, sent so that
// at most one is in flight per leaderboard. A report made while one is in flight waits; a
// later one replaces it (the higher value is kept, so the leaderboard, which keeps the
// highest score, ends as if every report had been sent). When the request in flight ends and a
// value waits, that value is sent and the completions of both wait for it; when no value
// waits, every completion held runs with the outcome of the request that just ended, which
// carried the newest value. A report refused for now (429 with Retry-After) is sent again
// after that time with the newest value, a few times at most, its completions still held.
class ScoreReports {
  public:
    using Finished = std::function<void(std::optional<ServiceError>)>;
    // Sends one report no sooner than `delayMs` from now; `finished` runs on the main loop
    // when it has ended.
    using Sender = std::function<void(const std::string& leaderboardId, double score, int delayMs,
                                      Finished finished)>;
    static constexpr int kMostResends = 5;
    static constexpr int kLongestWaitSeconds = 60;

    explicit ScoreReports(Sender send) : send_(std::move(send)) {}
    void Report(const std::string& leaderboardId, double score, Done done);
    bool inFlight(const std::string& leaderboardId) const;

  private:
    struct Board {
        bool inFlight = false;
        double sending = 0;  // the value in flight
        std::optional<double> waiting;
        int resends = 0;                // in a row, after refusals for now
        std::vector<Done> completions;  // run when the request with the newest value ends
    };
    void Send(const std::string& leaderboardId, double score, int delayMs = 0);
    void Ended(const std::string& leaderboardId, const std::optional<ServiceError>& error);

    Sender send_;
    std::map<std::string, Board> boards_;
};

}  // namespace eng::services
