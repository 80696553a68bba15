#include "platform/services/OfflineServices.h"

namespace eng::services {

namespace {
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

}  // namespace eng::services
