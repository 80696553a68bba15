#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/Completions.h"
#include "platform/DurableStorage.h"
#include "platform/services/HttpTransport.h"
#include "platform/services/LeaderboardUrl.h"
#include "platform/services/OnlineServices.h"
#include "platform/services/ScoreReports.h"
#include "platform/services/WorkQueue.h"

namespace eng::services {

// The online services over our leaderboard server's HTTP interface. The player id and token
// the server gave at the first sign-in are kept in "leaderboard-player.json" (in the data
// directory, readable by the user only; or another storage of that name), one per server and
// environment; a later sign-in
// checks them with the server and signs up afresh only when the server refuses them. A
// network failure, a timeout or a 5xx is a request failure; a refused token is an
// authentication failure and signs the player out. Score reports go through ScoreReports.
class HttpServices : public OnlineServices {
  public:
    static constexpr const char* kPlayerFileName = "leaderboard-player.json";

    // With an empty `dataDir`, or no `playerFile`, nothing is kept.
    HttpServices(LeaderboardUrl server, std::unique_ptr<HttpTransport> transport,
                 const std::filesystem::path& dataDir, Completions& completions);
    HttpServices(LeaderboardUrl server, std::unique_ptr<HttpTransport> transport,
                 std::unique_ptr<DurableStorage> playerFile, Completions& completions);
    ~HttpServices() override;

    void Initialize(const std::string& environment, Done done) override;
    bool IsSignedIn() const override;
    std::string PlayerId() const override;
    void SignInAnonymously(Done done) override;
    void AddPlayerScore(const std::string& leaderboardId, double score, Done done) override;
    void GetScores(const std::string& leaderboardId, int limit, ScoresDone done) override;
    void GetPlayerEntry(const std::string& leaderboardId, EntryDone done) override;
    void RequestTicket(const std::string& kind, TicketDone done) override;
    void SubmitRound(const std::string& ticket, const std::string& record, RoundDone done) override;
    void GetBoard(const std::string& board, int limit, BoardDone done) override;
    void GetBoardAround(const std::string& board, int around, BoardDone done) override;
    void SetName(const std::string& name, Done done) override;

    struct State;

  private:
    std::shared_ptr<State> state_;
    WorkQueue files_;  // reads and writes of the player file, off the main thread
};

}  // namespace eng::services
