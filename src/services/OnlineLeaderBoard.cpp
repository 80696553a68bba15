/*
 * Connects the game to the online leaderboard through a chain of callbacks: initialise, sign in,
 * then let the verified rounds go online and raise OnServicesReady. Reports and fetches both need
 * a signed-in player and both feed held_, which lets ReportScore skip values the board already
 * has. Failed fetches draw on the shared `retries` count, while failed reports go straight to
 * their failure callback. Answers arrive later, so callbacks hold a Ref and test it before
 * touching the object.
 */
#include "services/OnlineLeaderBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/services/OnlineServices.h"
#include "state/GameManager.h"

using eng::services::ServiceError;

eng::Ref<OnlineLeaderBoard> OnlineLeaderBoard::Instance;
eng::Event OnlineLeaderBoard::OnServicesReady;

namespace {
constexpr int kRetryBudget = 3;
}

namespace {

// The fewest digits, in printf's `style` ('f' or 'e'), that read back as the same number.
std::string ShortestIn(char style, double value) {
    char format[] = {'%', '.', '*', style, '\0'};
    char buf[400];
    // For 12.9 in style 'f', precision 0 gives "13", which reads back as another number, and
    // precision 1 gives "12.9", which is returned. The cap of 360 ends the loop even if no text
    // reads back equal.
    for (int precision = 0;; ++precision) {
        std::snprintf(buf, sizeof buf, format, precision, value);
        if (std::strtod(buf, nullptr) == value || precision >= 400 - 40) return buf;
    }
}

}  // namespace

// What std::to_chars writes (shortest round trip, fixed unless scientific is shorter), which
// the browser toolchain's library lacks for floating point.
std::string OnlineLeaderBoard::ScoreText(double score) {
    // Handled apart because NaN is unequal even to itself, so the round-trip test in ShortestIn
    // could not succeed for it.
    if (!std::isfinite(score)) return std::isnan(score) ? "nan" : score < 0 ? "-inf" : "inf";
    std::string fixed = ShortestIn('f', score);
    std::string scientific = ShortestIn('e', score);
    // A tie goes to the fixed form. 100 stays "100" against "1e+02", but 100000 becomes "1e+05",
    // which is one character shorter.
    return scientific.size() < fixed.size() ? scientific : fixed;
}

void OnlineLeaderBoard::Awake() {
    if (Instance && Instance.get() != this) {
        engine().DestroyImmediate(gameObject());
        return;
    }
    Instance = eng::Ref<OnlineLeaderBoard>(this);
    // Made only for the instance that stays. rounds() dereferences this pointer, so it must not be
    // called before Awake has got here.
    rounds_ = std::make_unique<VerifiedRounds>(engine());
}

void OnlineLeaderBoard::Start() {
    StartUp();
}

void OnlineLeaderBoard::Restart() {
    StartUp();
}

void OnlineLeaderBoard::StartUp() {
    // Cleared either when the sign-in step calls its continuation or when an unexpected sign-in
    // error ends the chain.
    startingUp_ = true;
    eng::Ref<OnlineLeaderBoard> self(this);
    InitializeOnlineServices([self] {
        if (!self) return;
        self->SignInAnonymously([self] {
            if (self) {
                // The flag is cleared before the event is raised, so listeners that ask
                // startingUp() see a finished start-up. This also runs after an expected sign-in
                // failure; the requests Online leads to check IsSignedIn themselves.
                self->startingUp_ = false;
                self->rounds().Online();
            }
            OnServicesReady.Raise();
        });
    });
}

void OnlineLeaderBoard::InitializeOnlineServices(std::function<void()> next) {
    std::string environment = GameManager::isDebug() ? "dev" : "production";
    engine().services().Initialize(environment, [next](std::optional<ServiceError> error) {
        // An error here is only logged and the chain goes on, so the sign-in is tried in either
        // case.
        if (error)
            eng::Log::Error("Failed to initialize Vandrel Gaming Services: " + error->message);
        next();
    });
}

void OnlineLeaderBoard::SignInAnonymously(std::function<void()> next) {
    eng::Ref<OnlineLeaderBoard> self(this);
    engine().services().SignInAnonymously([self, next](std::optional<ServiceError> error) {
        if (error) {
            // Authentication and request errors count as expected: they are logged and `next`
            // still runs. With another kind `next` is not called, so StartUp's chain stops and
            // OnServicesReady is not raised.
            bool caught = error->kind == ServiceError::Kind::Authentication ||
                          error->kind == ServiceError::Kind::Request;
            eng::Log::Error("Sign-in failed: " + error->message);
            if (!caught) {  // an unexpected failure ends the start-up
                if (self) self->startingUp_ = false;
                return;
            }
        }
        next();
    });
}

void OnlineLeaderBoard::ReportScore(long long score, const std::string& leaderboardID,
                                    std::function<void()> onReportComplete,
                                    std::function<void()> onReportFailed) {
    // Shared by the signed-out path and the failed answer. An empty callback is skipped, and a
    // standard exception thrown by the caller's handler is logged instead of leaving through the
    // service's callback.
    auto failed = [onReportFailed] {
        if (!onReportFailed) return;
        try {
            onReportFailed();
        } catch (const std::exception& e) {
            eng::Log::Error(std::string("Failed to report score: ") + e.what());
        }
    };
    auto& services = engine().services();
    if (!services.IsSignedIn()) {
        eng::Log::Info("User not authenticated");
        failed();
        return;
    }
    // The all-time tally dips at the start of every round after Play Again: the cleared
    // score's return to 0 takes the finished round's points off it, until the fetched score
    // is put back a moment later (below 0 after a round played offline). The board keeps the
    // highest score, so such a value is nothing it should hold.
    if (score < 0 || BoardHolds(score)) {
        if (onReportComplete) onReportComplete();
        return;
    }
    eng::Ref<OnlineLeaderBoard> self(this);
    services.AddPlayerScore(
        leaderboardID, static_cast<double>(score),
        [self, score, onReportComplete, failed](std::optional<ServiceError> error) {
            if (error) {
                eng::Log::Error("Failed to report score: " + error->message);
                failed();
                return;
            }
            // Noted before the caller's callback runs, so the acknowledged score is remembered
            // even if that callback throws.
            if (self) self->NoteHeld(score);
            try {
                onReportComplete();
            } catch (const std::exception& e) {
                eng::Log::Error(std::string("Failed to report score: ") + e.what());
            }
        });
}

bool OnlineLeaderBoard::BoardHolds(long long score) const {
    // With 500 held, 500 is skipped and 501 is sent. The player must match as well, since a value
    // held for one player says nothing about another's entry.
    return held_.playerId == engine().services().PlayerId() && score <= held_.score;
}

void OnlineLeaderBoard::NoteHeld(long long score) {
    const std::string player = engine().services().PlayerId();
    // A change of player starts again from -1, below any score that is reported, so the old
    // player's score does not block the new one's first report.
    if (held_.playerId != player) held_ = {player, -1};
    // Answers may bring a lower value than one already known; after 300, a 200 leaves 300 in
    // place.
    held_.score = std::max(held_.score, score);
}

void OnlineLeaderBoard::RetryOrGiveUp(const std::function<void()>& retry,
                                      const std::function<void()>& giveUp) {
    // With a budget of 3, failures that find `retries` at 0, 1 and 2 run `retry`, and the next
    // runs `giveUp`. A retry is spent even when the callback is empty. Nothing in this class sets
    // the count back, so that is up to the code that owns the public field.
    if (retries < kRetryBudget) {
        if (retry) retry();
        retries = retries + 1;
    } else if (giveUp) {
        giveUp();
    }
}

void OnlineLeaderBoard::FetchFailed(const std::string& message,
                                    const std::function<void()>& callbackRetry,
                                    const std::function<void()>& callbackFail) {
    RetryOrGiveUp(callbackRetry, callbackFail);
    eng::Log::Error("Failed to retrieve player score: " + message);
}

void OnlineLeaderBoard::GetPlayerScore(const std::string& leaderboardID,
                                       std::function<void(double)> callback,
                                       std::function<void()> callbackRetry,
                                       std::function<void()> callbackFail) {
    auto& services = engine().services();
    if (!services.IsSignedIn()) {
        // Signed out, the retry is a new start-up, not callbackRetry, and the fetch itself is not
        // repeated from here. Capturing plain `this` is enough because RetryOrGiveUp runs the
        // function before it returns.
        RetryOrGiveUp([this] { StartUp(); }, callbackFail);
        eng::Log::Info("User not authenticated");
        return;
    }
    // Ask for the player's own entry, so the answer does not depend on their rank.
    eng::Ref<OnlineLeaderBoard> self(this);
    services.GetPlayerEntry(leaderboardID, [self, callback, callbackRetry, callbackFail](
                                               std::optional<ServiceError> error,
                                               eng::services::PlayerStanding standing) {
        if (!self) return;
        if (error) {
            self->FetchFailed(error->message, callbackRetry, callbackFail);
            return;
        }
        try {
            // An empty board or a missing entry is not a failure: the callback gets 0 and no retry
            // is spent.
            double score = 0;
            if (standing.leaderboardEmpty) {
                eng::Log::Info("No scores loaded or leaderboard empty");
            } else if (!standing.entry) {
                eng::Log::Info("Player score not found in leaderboard");
            } else {
                score = standing.entry->score;
                // The cast to long long is undefined for NaN or values out of range. The type ends
                // near 9.223e18, so 9.2e18 stays just below it. A score outside these limits is
                // still passed to the callback, only not noted as held.
                if (std::isfinite(score) && score >= 0 && score < 9.2e18) {
                    self->NoteHeld(static_cast<long long>(score));
                }
            }
            if (callback) callback(score);
        } catch (const std::exception& e) {
            // A standard exception from the caller's callback lands here too and is treated like a
            // failed fetch, using up a retry.
            self->FetchFailed(e.what(), callbackRetry, callbackFail);
        }
    });
}
