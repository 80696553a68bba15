#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Completions.h"
#include "platform/services/LeaderboardFile.h"
#include "platform/services/OnlineServices.h"
#include "platform/services/WorkQueue.h"

namespace eng::services {

// The embedded services: a leaderboard kept on this device, one set of leaderboards per
// environment, each keeping every player's highest reported score, and an anonymous player id
// made at the first sign-in and kept. Without Open it lives in memory only; after Open it is
// kept in leaderboard.json in the data directory, read and written on a background thread.
// Results come back through tickets of `completions`, which must outlive this object.
//
// A reported score is written before its report completes. Only a run faster than real time
// reports again sooner than `writePace` of wall time after a write (a player's moves are
// further apart): such reports complete at once and share one write, at most `writePace`
// later (or at WaitIdle, or as this object goes), so that a fast-forward run does not wait on
// the disk for every move.
class LocalServices : public OnlineServices {
  public:
    explicit LocalServices(Completions& completions);
    ~LocalServices() override;

    // Keeps the leaderboard in `dir` (or another storage) from now on (it is read at the
    // first Initialize).
    void Open(const std::filesystem::path& dir);
    void Open(std::unique_ptr<DurableStorage> storage);

    void Initialize(const std::string& environment, Done done) override;
    bool IsSignedIn() const override { return main_->signedIn; }
    std::string PlayerId() const override {
        return main_->signedIn ? main_->playerId : std::string();
    }
    void SignInAnonymously(Done done) override;
    void AddPlayerScore(const std::string& leaderboardId, double score, Done done) override;
    void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) override;
    void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) override;
    void RequestTicket(const std::string& kind, TicketDone done) override;
    void SubmitRound(const std::string& ticket, const std::string& record, RoundDone done) override;
    void GetBoard(const std::string& board, int limit, BoardDone done) override;
    void GetBoardAround(const std::string& board, int around, BoardDone done) override;
    void SetName(const std::string& name, Done done) override;

    // The environment of the last completed initialisation.
    const std::string& environment() const { return main_->environment; }
    // Blocks until the background work queued so far is done, a write put off included
    // (tests, shutdown).
    void WaitIdle() { queue_.WaitIdle(); }
    static constexpr std::chrono::milliseconds kWritePace{100};
    void set_writePace(std::chrono::milliseconds pace) { writePace_ = pace; }  // before use

    // For tests. The id the next first sign-in takes, and a score put straight on a board.
    void set_playerId(std::string id);
    void PutScore(const std::string& environment, const std::string& leaderboardId,
                  const std::string& playerId, double score);
    // The current environment's leaderboards; only in memory or after WaitIdle.
    LeaderboardData::Environment& boards() { return data_.environments[environment_]; }

  private:
    // What the main thread knows; posted completions hold it, so it outlives this object.
    struct MainState {
        bool signedIn = false;
        std::string playerId;
        std::string environment;
    };

    using Ticket = Completions::Ticket;
    // Runs `job` on the work queue with a ticket for its results, taken now.
    void Work(std::function<void(const Ticket&)> job);
    static void Complete(const Ticket& ticket, Done done, std::optional<ServiceError> error);
    void EnsureLoaded(const Ticket& ticket);
    std::optional<ServiceError> Persist();
    std::optional<ServiceError> PersistPaced();
    std::optional<ServiceError> PersistNow();

    Completions& completions_;
    std::shared_ptr<MainState> main_ = std::make_shared<MainState>();
    // Owned by the work queue's jobs.
    std::optional<LeaderboardFile> file_;
    LeaderboardData data_;
    std::string environment_;
    bool loaded_ = false;
    bool initialized_ = false;
    std::chrono::milliseconds writePace_ = kWritePace;
    std::optional<WorkQueue::Clock::time_point> lastWrite_;
    bool writePutOff_ = false;
    bool unwritten_ = false;  // reported, not yet written
    WorkQueue queue_;         // last: joined before the data it works on goes away
};

}  // namespace eng::services
