/*
 * Merges score reports per leaderboard: Report either sends or stores a waiting value, and Ended
 * decides whether to resend, send the waiting value or run the held completions. The callback
 * given to send_ captures this object, so it must outlive its requests.
 */
#include "platform/services/ScoreReports.h"

#include <algorithm>

namespace eng::services {

void ScoreReports::Report(const std::string& leaderboardId, double score, Done done) {
    Board& board = boards_[leaderboardId];
    board.completions.push_back(std::move(done));
    if (board.inFlight) {
        // With 10 in flight, reports of 12 and then 11 leave 12 waiting.
        board.waiting = board.waiting ? std::max(*board.waiting, score) : score;
        return;
    }
    Send(leaderboardId, score);
}

bool ScoreReports::inFlight(const std::string& leaderboardId) const {
    auto it = boards_.find(leaderboardId);
    return it != boards_.end() && it->second.inFlight;
}

void ScoreReports::Send(const std::string& leaderboardId, double score, int delayMs) {
    Board& board = boards_[leaderboardId];
    board.inFlight = true;
    board.sending = score;
    send_(leaderboardId, score, delayMs, [this, leaderboardId](std::optional<ServiceError> error) {
        Ended(leaderboardId, error);
    });
}

void ScoreReports::Ended(const std::string& leaderboardId,
                         const std::optional<ServiceError>& error) {
    Board& board = boards_[leaderboardId];
    const bool later = error && error->retryAfterSeconds > 0;
    if (later && board.resends < kMostResends) {
        ++board.resends;
        double next = board.waiting ? std::max(*board.waiting, board.sending) : board.sending;
        board.waiting.reset();
        // The wait is capped: 90 seconds asked for becomes 60, sent as 60000 ms.
        Send(leaderboardId, next, std::min(error->retryAfterSeconds, kLongestWaitSeconds) * 1000);
        return;
    }
    board.resends = 0;
    if (board.waiting) {
        double next = *board.waiting;
        board.waiting.reset();
        Send(leaderboardId, next);
        return;
    }
    // The board is made idle and its list emptied before any callback runs, so a new report from
    // one starts a fresh request and cannot disturb this loop.
    board.inFlight = false;
    std::vector<Done> completions = std::move(board.completions);
    board.completions.clear();
    for (auto& done : completions) done(error);  // a completion may report again
}

}  // namespace eng::services
