#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng::services {

// Why a services call failed. Authentication and Request are the failures a caller expects
// (refused sign-in, unreachable or failing service); Other is anything else.
struct ServiceError {
    enum class Kind { Authentication, Request, Other };
    Kind kind = Kind::Other;
    std::string message;
    int retryAfterSeconds = 0;  // a refusal for now (too many requests): when to try again
};

struct ScoreEntry {
    std::string playerId;
    double score = 0;
};

// The signed-in player's standing on one leaderboard.
struct PlayerStanding {
    std::optional<ScoreEntry> entry;  // none: the player has no score there
    bool leaderboardEmpty = false;    // the leaderboard holds no score at all
};

using Done = std::function<void(std::optional<ServiceError>)>;
using ScoresDone = std::function<void(std::optional<ServiceError>, std::vector<ScoreEntry>)>;
using EntryDone = std::function<void(std::optional<ServiceError>, PlayerStanding)>;
// Hands work to the main loop; callable from any thread.
using Post = std::function<void(std::function<void()>)>;

// The online-services platform: initialisation by environment name, anonymous sign-in and
// leaderboards. Every call is made on the main thread and returns at once; its completion
// runs later on the main loop, never inside the call. A backend that does I/O does it off the
// main thread and posts the completion back; the signed-in state changes only when the
// sign-in's completion runs.
class OnlineServices {
  public:
    virtual ~OnlineServices() = default;
    virtual void Initialize(const std::string& environment, Done done) = 0;
    virtual bool IsSignedIn() const = 0;
    virtual std::string PlayerId() const = 0;  // empty while signed out
    virtual void SignInAnonymously(Done done) = 0;
    virtual void AddPlayerScore(const std::string& leaderboardId, double score, Done done) = 0;
    // The first `limit` entries, highest score first.
    virtual void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) = 0;
    // The signed-in player's own entry, whatever their rank.
    virtual void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) = 0;
};

}  // namespace eng::services
