/*
 * Stands in front of another OnlineServices and makes chosen calls fail. Each service call first
 * asks Next whether a fault applies: if so, the error is posted to the caller's callback and the
 * inner services never see the call; if not, the call is passed on unchanged. The plan is used up
 * as counted faults fire, and Arm can extend it between calls.
 */
#include "platform/services/FaultyServices.h"

#include <algorithm>

namespace eng::services {

FaultyServices::FaultyServices(std::unique_ptr<OnlineServices> inner, FaultPlan plan, Post post)
    : inner_(std::move(inner)), plan_(std::move(plan)), post_(std::move(post)) {}

void FaultyServices::Arm(const FaultPlan& more) {
    // Added faults go behind those already there, so they wait until earlier ones for the same
    // call are spent; behind a kEvery fault they are never reached.
    plan_.faults.insert(plan_.faults.end(), more.faults.begin(), more.faults.end());
}

// Counts calls that were made to fail as well as those passed on.
int FaultyServices::calls(FaultPlan::Op op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

int FaultyServices::failures(FaultPlan::Op op) const {
    auto it = failures_.find(op);
    return it == failures_.end() ? 0 : it->second;
}

std::optional<ServiceError> FaultyServices::Next(FaultPlan::Op op) {
    ++calls_[op];
    // The first unspent fault for the call wins. With "fetch:2,fetch:1:auth" two fetches fail as
    // request errors, the third as an authentication error, and the fourth goes through.
    auto fault =
        std::find_if(plan_.faults.begin(), plan_.faults.end(),
                     [op](const FaultPlan::Fault& f) { return f.op == op && f.count != 0; });
    if (fault == plan_.faults.end()) return std::nullopt;
    // Built before the erase below, which invalidates `fault`.
    ServiceError error{fault->kind, std::string("injected fault: ") + FaultPlan::Name(op)};
    // A kEvery fault is negative, so it is neither counted down nor removed.
    if (fault->count > 0 && --fault->count == 0) plan_.faults.erase(fault);
    ++failures_[op];
    return error;
}

void FaultyServices::Initialize(const std::string& environment, Done done) {
    if (auto error = Next(FaultPlan::Op::Init)) {
        // Posted rather than called here, so that `done` does not run inside the caller's own
        // call. The closure owns both the callback and the error.
        post_([done = std::move(done), error] { done(error); });
        return;
    }
    inner_->Initialize(environment, std::move(done));
}

void FaultyServices::SignInAnonymously(Done done) {
    if (auto error = Next(FaultPlan::Op::SignIn)) {
        post_([done = std::move(done), error] { done(error); });
        return;
    }
    inner_->SignInAnonymously(std::move(done));
}

void FaultyServices::AddPlayerScore(const std::string& leaderboardId, double score, Done done) {
    if (auto error = Next(FaultPlan::Op::Report)) {
        post_([done = std::move(done), error] { done(error); });
        return;
    }
    inner_->AddPlayerScore(leaderboardId, score, std::move(done));
}

void FaultyServices::GetScores(const std::string& leaderboardId, int limit, ScoresDone done) {
    // Shares its faults with GetPlayerEntry: under "fetch:4", calls to either use up the same
    // four.
    if (auto error = Next(FaultPlan::Op::Fetch)) {
        post_([done = std::move(done), error] { done(error, {}); });
        return;
    }
    inner_->GetScores(leaderboardId, limit, std::move(done));
}

void FaultyServices::GetPlayerEntry(const std::string& leaderboardId, EntryDone done) {
    if (auto error = Next(FaultPlan::Op::Fetch)) {
        post_([done = std::move(done), error] { done(error, {}); });
        return;
    }
    inner_->GetPlayerEntry(leaderboardId, std::move(done));
}

void FaultyServices::RequestTicket(const std::string& kind, TicketDone done) {
    if (auto error = Next(FaultPlan::Op::Ticket)) {
        post_([done = std::move(done), error] { done(error, {}); });
        return;
    }
    inner_->RequestTicket(kind, std::move(done));
}

void FaultyServices::SubmitRound(const std::string& ticket, const std::string& record,
                                 RoundDone done) {
    if (auto error = Next(FaultPlan::Op::Round)) {
        // The 0 only fills the score argument; the error tells the failure.
        post_([done = std::move(done), error] { done(error, 0); });
        return;
    }
    inner_->SubmitRound(ticket, record, std::move(done));
}

void FaultyServices::GetBoard(const std::string& board, int limit, BoardDone done) {
    if (auto error = Next(FaultPlan::Op::Board)) {
        post_([done = std::move(done), error] { done(error, {}); });
        return;
    }
    inner_->GetBoard(board, limit, std::move(done));
}

void FaultyServices::GetBoardAround(const std::string& board, int around, BoardDone done) {
    // Draws on the same Board faults and counters as GetBoard.
    if (auto error = Next(FaultPlan::Op::Board)) {
        post_([done = std::move(done), error] { done(error, {}); });
        return;
    }
    inner_->GetBoardAround(board, around, std::move(done));
}

void FaultyServices::SetName(const std::string& name, Done done) {
    if (auto error = Next(FaultPlan::Op::Name)) {
        post_([done = std::move(done), error] { done(error); });
        return;
    }
    inner_->SetName(name, std::move(done));
}

}  // namespace eng::services
