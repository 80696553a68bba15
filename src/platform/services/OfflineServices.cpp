/*
 * Answers each service call with the same "no online services" error. The callback is moved into
 * work given to post_, so the caller gets its failure by the same route as a real backend's result
 * and needs no special case. Arguments are ignored and no state is kept, so calls may come in any
 * order, with or without Initialize.
 */
#include "platform/services/OfflineServices.h"

namespace eng::services {

namespace {
// Kind::Request marks this as a failure callers expect, unlike Other.
ServiceError Unreachable() {
    return {ServiceError::Kind::Request, "no online services"};
}
}  // namespace

void OfflineServices::Initialize(const std::string&, Done done) {
    post_([done = std::move(done)] { done(Unreachable()); });
}

void OfflineServices::SignInAnonymously(Done done) {
    post_([done = std::move(done)] { done(Unreachable()); });
}

void OfflineServices::AddPlayerScore(const std::string&, double, Done done) {
    post_([done = std::move(done)] { done(Unreachable()); });
}

void OfflineServices::GetScores(const std::string&, int, ScoresDone done) {
    post_([done = std::move(done)] { done(Unreachable(), {}); });
}

void OfflineServices::GetPlayerEntry(const std::string&, EntryDone done) {
    post_([done = std::move(done)] { done(Unreachable(), {}); });
}

void OfflineServices::RequestTicket(const std::string&, TicketDone done) {
    post_([done = std::move(done)] { done(Unreachable(), {}); });
}

// The 0 only fills the score parameter; the error beside it says there is no result.
void OfflineServices::SubmitRound(const std::string&, const std::string&, RoundDone done) {
    post_([done = std::move(done)] { done(Unreachable(), 0); });
}

void OfflineServices::GetBoard(const std::string&, int, BoardDone done) {
    post_([done = std::move(done)] { done(Unreachable(), {}); });
}

void OfflineServices::GetBoardAround(const std::string&, int, BoardDone done) {
    post_([done = std::move(done)] { done(Unreachable(), {}); });
}

void OfflineServices::SetName(const std::string&, Done done) {
    post_([done = std::move(done)] { done(Unreachable()); });
}

}  // namespace eng::services
