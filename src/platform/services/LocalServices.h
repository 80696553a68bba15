#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/services/OnlineServices.h"

namespace eng::services {

// The embedded services: a leaderboard kept on this device. It keeps each player's highest
// reported score, and an anonymous player id made at the first sign-in. Completions are
// handed to `post`, which runs them on the main loop.
class LocalServices : public OnlineServices {
public:
    using Post = std::function<void(std::function<void()>)>;
    explicit LocalServices(Post post) : post_(std::move(post)) {}

    void Initialize(const std::string& environment, Done done) override;
    bool IsSignedIn() const override { return signedIn_; }
    std::string PlayerId() const override { return signedIn_ ? playerId_ : std::string(); }
    void SignInAnonymously(Done done) override;
    void AddPlayerScore(const std::string& leaderboardId, double score, Done done) override;
    void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) override;
    void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) override;

    const std::string& environment() const { return environment_; }
    void set_playerId(std::string id) { playerId_ = std::move(id); }
    std::map<std::string, std::map<std::string, double>>& boards() { return boards_; }

private:
    Post post_;
    std::string environment_;
    std::string playerId_;
    bool initialized_ = false;
    bool signedIn_ = false;
    std::map<std::string, std::map<std::string, double>> boards_;  // board -> player -> score
};

}  // namespace eng::services
