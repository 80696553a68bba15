#pragma once
#include <cstdint>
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

// A round's ticket: the server's seed for it and how long it may wait to be handed in.
struct RoundTicket {
    std::string id;
    std::uint64_t seed = 0;
    std::string kind;              // "normal" or "daily"
    std::string day;               // daily: the UTC day it counts for (YYYY-MM-DD)
    std::optional<int> rotations;  // daily: the rotations every player's round starts with
    std::int64_t expiresUnix = 0;  // seconds since 1970, UTC
};

// A row of a board players see: verified rounds only.
struct BoardRow {
    std::string playerId;
    std::string name;
    std::int64_t score = 0;
    std::int64_t rank = 0;
    bool operator==(const BoardRow&) const = default;
};

struct BoardView {
    std::vector<BoardRow> rows;  // rank order
    std::optional<BoardRow> me;  // the signed-in player's own row, when the read had one
    std::int64_t count = 0;      // players on the board
    std::string period;          // "2026-12-25", "2026-W52" or "all"
};

using Done = std::function<void(std::optional<ServiceError>)>;
using TicketDone = std::function<void(std::optional<ServiceError>, RoundTicket)>;
// The verified score of a round handed in.
using RoundDone = std::function<void(std::optional<ServiceError>, std::int64_t score)>;
using BoardDone = std::function<void(std::optional<ServiceError>, BoardView)>;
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

    // Verified rounds: a ticket before a round ("normal" or "daily"), the round's record
    // handed in with it (refused with Kind::Other and the server's reason when the rules do
    // not accept it), and the boards those rounds make ("daily", "weekly", "best"): the top
    // `limit` rows, or the player's own row with `around` rows either side.
    virtual void RequestTicket(const std::string& kind, TicketDone done) = 0;
    virtual void SubmitRound(const std::string& ticket, const std::string& record,
                             RoundDone done) = 0;
    virtual void GetBoard(const std::string& board, int limit, BoardDone done) = 0;
    virtual void GetBoardAround(const std::string& board, int around, BoardDone done) = 0;
    virtual void SetName(const std::string& name, Done done) = 0;
};

}  // namespace eng::services
