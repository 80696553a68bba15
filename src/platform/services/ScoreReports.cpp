#include "platform/services/ScoreReports.h"

#include <algorithm>

namespace eng::services {

void ScoreReports::Report(const std::string& leaderboardId, double score, Done done) {
    Board& board = boards_[leaderboardId];
    board.completions.push_back(std::move(done));
    if (board.inFlight) {
        board.waiting = board.waiting ? std::max(*board.waiting, score) : score;
        return;
    }
    Send(leaderboardId, score);
}

bool ScoreReports::inFlight(const std::string& leaderboardId) const {
    auto it = boards_.find(leaderboardId);
    return it != boards_.end() && it->second.inFlight;
}

void ScoreReports::Send(const std::string& leaderboardId, double score) {
    boards_[leaderboardId].inFlight = true;
    send_(leaderboardId, score, [this, leaderboardId](std::optional<ServiceError> error) {
        Ended(leaderboardId, error);
    });
}

void ScoreReports::Ended(const std::string& leaderboardId,
                         const std::optional<ServiceError>& error) {
    Board& board = boards_[leaderboardId];
    if (board.waiting) {
        double next = *board.waiting;
        board.waiting.reset();
        Send(leaderboardId, next);
        return;
    }
    board.inFlight = false;
    std::vector<Done> completions = std::move(board.completions);
    board.completions.clear();
    for (auto& done : completions) done(error);  // a completion may report again
}

}  // namespace eng::services
