#include "platform/services/LocalServices.h"

#include <algorithm>
#include <random>

namespace eng::services {

namespace {
std::string NewPlayerId() {
    std::random_device device;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string id = "player-";
    for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[hex(device)];
    return id;
}
}  // namespace

void LocalServices::Initialize(const std::string& environment, Done done) {
    environment_ = environment;
    initialized_ = true;
    post_([done] { done(std::nullopt); });
}

void LocalServices::SignInAnonymously(Done done) {
    if (!initialized_) {
        post_([done] { done(ServiceError{ServiceError::Kind::Request, "services not initialised"}); });
        return;
    }
    if (playerId_.empty()) playerId_ = NewPlayerId();
    signedIn_ = true;
    post_([done] { done(std::nullopt); });
}

void LocalServices::AddPlayerScore(const std::string& leaderboardId, double score, Done done) {
    if (!signedIn_) {
        post_([done] { done(ServiceError{ServiceError::Kind::Authentication, "not signed in"}); });
        return;
    }
    double& best = boards_[leaderboardId][playerId_];
    best = std::max(best, score);
    post_([done] { done(std::nullopt); });
}

void LocalServices::GetScores(const std::string& leaderboardId, int limit, ScoresDone done) {
    std::vector<ScoreEntry> entries;
    for (const auto& [player, score] : boards_[leaderboardId]) entries.push_back({player, score});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
    if (limit >= 0 && static_cast<int>(entries.size()) > limit) entries.resize(static_cast<size_t>(limit));
    post_([done, entries = std::move(entries)] { done(std::nullopt, entries); });
}

void LocalServices::GetPlayerEntry(const std::string& leaderboardId, EntryDone done) {
    if (!signedIn_) {
        post_([done] { done(ServiceError{ServiceError::Kind::Authentication, "not signed in"}, std::nullopt); });
        return;
    }
    std::optional<ScoreEntry> entry;
    const auto& board = boards_[leaderboardId];
    if (auto it = board.find(playerId_); it != board.end()) entry = ScoreEntry{it->first, it->second};
    post_([done, entry] { done(std::nullopt, entry); });
}

}  // namespace eng::services
