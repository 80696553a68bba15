#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/services/FaultPlan.h"
#include "platform/services/OnlineServices.h"

namespace eng::services {

// Wraps other services and makes the calls its fault plan names fail, for tests and for
// trying the offline flow by hand (--services-fault). A failing call never reaches the wrapped
// services, so a failed sign-in leaves the player as signed in or out as before. Failures
// complete on the main loop like any other answer. It also counts every call by kind.
class FaultyServices : public OnlineServices {
  public:
    FaultyServices(std::unique_ptr<OnlineServices> inner, FaultPlan plan, Post post);

    void Initialize(const std::string& environment, Done done) override;
    bool IsSignedIn() const override { return inner_->IsSignedIn(); }
    std::string PlayerId() const override { return inner_->PlayerId(); }
    void SignInAnonymously(Done done) override;
    void AddPlayerScore(const std::string& leaderboardId, double score, Done done) override;
    void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) override;
    void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) override;
    void RequestTicket(const std::string& kind, TicketDone done) override;
    void SubmitRound(const std::string& ticket, const std::string& record, RoundDone done) override;
    void GetBoard(const std::string& board, int limit, BoardDone done) override;
    void GetBoardAround(const std::string& board, int around, BoardDone done) override;
    void SetName(const std::string& name, Done done) override;

    // Adds faults to the plan, behind those still pending.
    void Arm(const FaultPlan& more);
    int calls(FaultPlan::Op op) const;     // calls made, failed or not
    int failures(FaultPlan::Op op) const;  // calls made to fail
    OnlineServices& inner() { return *inner_; }

  private:
    // The error the next call of `op` fails with, using up one count of its fault.
    std::optional<ServiceError> Next(FaultPlan::Op op);

    std::unique_ptr<OnlineServices> inner_;
    FaultPlan plan_;
    Post post_;
    std::map<FaultPlan::Op, int> calls_;
    std::map<FaultPlan::Op, int> failures_;
};

}  // namespace eng::services
