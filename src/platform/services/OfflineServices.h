#pragma once
#include "platform/services/OnlineServices.h"

namespace eng::services {

// Services that cannot be reached: every call fails as a request to an unreachable service
// would, on the main loop. The engine starts with these until the program wires a real
// backend, so a scene built without one plays offline instead of failing.
class OfflineServices : public OnlineServices {
  public:
    explicit OfflineServices(Post post) : post_(std::move(post)) {}

    void Initialize(const std::string& environment, Done done) override;
    bool IsSignedIn() const override { return false; }
    std::string PlayerId() const override { return {}; }
    void SignInAnonymously(Done done) override;
    void AddPlayerScore(const std::string& leaderboardId, double score, Done done) override;
    void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) override;
    void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) override;
    void RequestTicket(const std::string& kind, TicketDone done) override;
    void SubmitRound(const std::string& ticket, const std::string& record, RoundDone done) override;
    void GetBoard(const std::string& board, int limit, BoardDone done) override;
    void GetBoardAround(const std::string& board, int around, BoardDone done) override;
    void SetName(const std::string& name, Done done) override;

  private:
    Post post_;
};

}  // namespace eng::services
