#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace eng::services {

// Why a services call failed.
struct ServiceError {
    enum class Kind { Authentication, Request, Other };
    Kind kind = Kind::Other;
    std::string message;
};

struct ScoreEntry {
    std::string playerId;
    double score = 0;
};

using Done = std::function<void(std::optional<ServiceError>)>;
using ScoresDone = std::function<void(std::optional<ServiceError>, std::vector<ScoreEntry>)>;
using EntryDone = std::function<void(std::optional<ServiceError>, std::optional<ScoreEntry>)>;

// The online-services platform: initialisation by environment name, anonymous sign-in and
// leaderboards. Every call returns at once; its completion runs later on the main loop
// (a backend doing real I/O works off the main thread and posts completions back).
class OnlineServices {
public:
    virtual ~OnlineServices() = default;
    virtual void Initialize(const std::string& environment, Done done) = 0;
    virtual bool IsSignedIn() const = 0;
    virtual std::string PlayerId() const = 0;
    virtual void SignInAnonymously(Done done) = 0;
    virtual void AddPlayerScore(const std::string& leaderboardId, double score, Done done) = 0;
    virtual void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) = 0;
    // The signed-in player's own entry, whatever their rank (none when they have no entry).
    virtual void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) = 0;
};

}  // namespace eng::services
