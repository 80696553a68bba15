/*
 * Keeps scores and a player id in memory, and in storage once Open has supplied some, and answers
 * sign-in and score calls from them. Score calls check the sign-in state in main_ on the main
 * thread, then hand a job to queue_; jobs run in order, so they share data_, file_ and the
 * write-pacing fields without a lock. Results return as ticket posts, and main_ changes only
 * inside those. Open, when used, comes before Initialize, which loads the data, and Initialize
 * before sign-in.
 */
#include "platform/services/LocalServices.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/Log.h"

namespace eng::services {

namespace {

// Sixteen hex digits of four random bits each. The distribution includes both ends, so draws of
// 10, 0 and 15 append "a0f".
std::string NewPlayerId() {
    std::random_device device;
    std::uniform_int_distribution<int> hex(0, 15);
    std::string id = "player-";
    for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[hex(device)];
    return id;
}

ServiceError NotSignedIn() {
    return {ServiceError::Kind::Authentication, "not signed in"};
}

// A board without creating it: reading never adds empty boards to the stored file.
const LeaderboardData::Board& BoardOf(const LeaderboardData& data, const std::string& environment,
                                      const std::string& leaderboardId) {
    static const LeaderboardData::Board kNone;
    auto env = data.environments.find(environment);
    if (env == data.environments.end()) return kNone;
    auto board = env->second.find(leaderboardId);
    return board == env->second.end() ? kNone : board->second;
}

}  // namespace

LocalServices::LocalServices(Completions& completions) : completions_(completions) {}

LocalServices::~LocalServices() = default;

// The file is set inside a job, so it takes its turn among the jobs that use file_. Clearing
// loaded_ makes the next EnsureLoaded read this storage, replacing what data_ held.
void LocalServices::Open(const std::filesystem::path& dir) {
    queue_.StartThread();
    queue_.Run([this, dir] {
        file_.emplace(dir);
        loaded_ = false;
    });
}

void LocalServices::Open(std::unique_ptr<DurableStorage> storage) {
    queue_.StartThread();
    // The job is copyable; the storage goes to the first (and only) run of it.
    auto handed = std::make_shared<std::unique_ptr<DurableStorage>>(std::move(storage));
    queue_.Run([this, handed] {
        file_.emplace(std::move(*handed));
        loaded_ = false;
    });
}

void LocalServices::Work(std::function<void(const Ticket&)> job) {
    // The ticket is taken here, on the main thread, so the results' frame is decided now.
    queue_.Run([ticket = completions_.Begin(), job = std::move(job)] { job(ticket); });
}

void LocalServices::Complete(const Ticket& ticket, Done done, std::optional<ServiceError> error) {
    ticket.Post([done = std::move(done), error = std::move(error)] { done(error); });
}

// Load replaces data_ whole, so a job that may be the first to change data_ calls this before it
// does. After one call, with or without a file, it does nothing until Open clears loaded_.
void LocalServices::EnsureLoaded(const Ticket& ticket) {
    if (loaded_) return;
    loaded_ = true;
    if (!file_) return;
    std::string warning;
    data_ = file_->Load(warning);
    if (!warning.empty()) ticket.Post([warning] { Log::Warning(warning); });
}

std::optional<ServiceError> LocalServices::Persist() {
    if (!file_) return std::nullopt;
    std::string error;
    if (file_->Save(data_, error)) return std::nullopt;
    return ServiceError{ServiceError::Kind::Request,
                        "the leaderboard could not be stored: " + error};
}

// With a pace of 100 ms and a write at 0 ms, a report at 30 ms puts a write off by 70 ms; one at
// 50 ms finds writePutOff_ set and adds no second job, and the write at 100 ms stores both. Such
// reports are answered without an error before their score is stored.
std::optional<ServiceError> LocalServices::PersistPaced() {
    if (!file_) return std::nullopt;
    const auto now = WorkQueue::Clock::now();
    if (lastWrite_ && now - *lastWrite_ < writePace_) {
        unwritten_ = true;
        if (!writePutOff_) {
            writePutOff_ = true;
            // Both flags are set before this call because, without a thread, RunLater runs the job
            // at once. The job checks unwritten_ since a direct write may have stored everything
            // in the meantime.
            queue_.RunLater(*lastWrite_ + writePace_ - now, [this] {
                writePutOff_ = false;
                // A failure is the next report's: it is written, and answered, at once.
                if (unwritten_) PersistNow();
            });
        }
        return std::nullopt;
    }
    return PersistNow();
}

// The pace counts from the start of a write. After a failure lastWrite_ is cleared, so the next
// report that raises a score writes without delay and gets the outcome itself.
std::optional<ServiceError> LocalServices::PersistNow() {
    lastWrite_ = WorkQueue::Clock::now();
    auto error = Persist();
    if (error) {
        lastWrite_.reset();
    } else {
        unwritten_ = false;
    }
    return error;
}

void LocalServices::Initialize(const std::string& environment, Done done) {
    Work([this, environment, done = std::move(done)](const Ticket& ticket) mutable {
        EnsureLoaded(ticket);
        environment_ = environment;
        initialized_ = true;
        ticket.Post([main = main_, environment, done = std::move(done)] {
            main->environment = environment;
            done(std::nullopt);
        });
    });
}

void LocalServices::SignInAnonymously(Done done) {
    Work([this, done = std::move(done)](const Ticket& ticket) mutable {
        // Checked in the job, not in the call: a sign-in made right after Initialize, before its
        // completion has run, still finds the flag set by the earlier job.
        if (!initialized_) {
            Complete(ticket, std::move(done),
                     ServiceError{ServiceError::Kind::Request, "services not initialised"});
            return;
        }
        if (data_.playerId.empty()) {
            data_.playerId = NewPlayerId();
            // The id is kept even if this write fails; the next successful one stores it.
            if (auto error = Persist()) {
                ticket.Post([message = error->message] { Log::Warning(message); });
            }
        }
        // The id is copied because data_ belongs to the jobs; holding main_ lets this run even
        // after the object is gone.
        ticket.Post([main = main_, id = data_.playerId, done = std::move(done)] {
            main->signedIn = true;
            main->playerId = id;
            done(std::nullopt);
        });
    });
}

void LocalServices::AddPlayerScore(const std::string& leaderboardId, double score, Done done) {
    if (!main_->signedIn) {
        completions_.Post([done = std::move(done)] { done(NotSignedIn()); });
        return;
    }
    Work([this, leaderboardId, score, player = main_->playerId,
          done = std::move(done)](const Ticket& ticket) mutable {
        // A stored NaN would never be beaten, since every comparison with it is false, and neither
        // would positive infinity.
        if (!std::isfinite(score)) {
            Complete(ticket, std::move(done),
                     ServiceError{ServiceError::Kind::Request, "the score is not a number"});
            return;
        }
        LeaderboardData::Board& board = data_.environments[environment_][leaderboardId];
        auto it = board.find(player);
        std::optional<ServiceError> error;
        if (it == board.end() || score > it->second) {
            board[player] = score;
            error = PersistPaced();
        }
        Complete(ticket, std::move(done), std::move(error));
    });
}

void LocalServices::GetScores(const std::string& leaderboardId, int limit, ScoresDone done) {
    if (!main_->signedIn) {
        completions_.Post([done = std::move(done)] { done(NotSignedIn(), {}); });
        return;
    }
    Work([this, leaderboardId, limit, done = std::move(done)](const Ticket& ticket) mutable {
        std::vector<ScoreEntry> entries;
        for (const auto& [player, score] : BoardOf(data_, environment_, leaderboardId)) {
            entries.push_back({player, score});
        }
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
        // A negative limit counts as 0, and a limit past the end keeps what there is: 3 entries
        // with limit 10 stay 3.
        entries.resize(std::min(entries.size(), static_cast<size_t>(std::max(limit, 0))));
        ticket.Post([done = std::move(done), entries = std::move(entries)] {
            done(std::nullopt, entries);
        });
    });
}

void LocalServices::GetPlayerEntry(const std::string& leaderboardId, EntryDone done) {
    if (!main_->signedIn) {
        completions_.Post([done = std::move(done)] { done(NotSignedIn(), {}); });
        return;
    }
    Work([this, leaderboardId, player = main_->playerId,
          done = std::move(done)](const Ticket& ticket) mutable {
        const LeaderboardData::Board& board = BoardOf(data_, environment_, leaderboardId);
        PlayerStanding standing;
        standing.leaderboardEmpty = board.empty();
        if (auto it = board.find(player); it != board.end())
            standing.entry = ScoreEntry{player, it->second};
        ticket.Post([done = std::move(done), standing] { done(std::nullopt, standing); });
    });
}

namespace {
// The boards players see hold rounds a server has verified: there is no such thing on a
// device alone, which is then as good as offline for them.
ServiceError NoSharedBoards() {
    return {ServiceError::Kind::Request,
            "the leaderboard kept on this device has no shared boards"};
}
}  // namespace

// This and the calls below touch no stored data, so they skip the queue; the refusal is still
// posted, not called from here.
void LocalServices::RequestTicket(const std::string&, TicketDone done) {
    completions_.Post([done = std::move(done)] { done(NoSharedBoards(), {}); });
}

void LocalServices::SubmitRound(const std::string&, const std::string&, RoundDone done) {
    completions_.Post([done = std::move(done)] { done(NoSharedBoards(), 0); });
}

void LocalServices::GetBoard(const std::string&, int, BoardDone done) {
    completions_.Post([done = std::move(done)] { done(NoSharedBoards(), {}); });
}

void LocalServices::GetBoardAround(const std::string&, int, BoardDone done) {
    completions_.Post([done = std::move(done)] { done(NoSharedBoards(), {}); });
}

void LocalServices::SetName(const std::string&, Done done) {
    completions_.Post([done = std::move(done)] { done(NoSharedBoards()); });
}

// Loading first matters, as a later load would overwrite the id. Sign-in then finds an id and
// makes none.
void LocalServices::set_playerId(std::string id) {
    Work([this, id = std::move(id)](const Ticket& ticket) {
        EnsureLoaded(ticket);
        data_.playerId = id;
    });
}

// Sets the score even when it is lower than the one stored, and leaves writing to the next save.
void LocalServices::PutScore(const std::string& environment, const std::string& leaderboardId,
                             const std::string& playerId, double score) {
    Work([this, environment, leaderboardId, playerId, score](const Ticket& ticket) {
        EnsureLoaded(ticket);
        data_.environments[environment][leaderboardId][playerId] = score;
    });
}

}  // namespace eng::services
