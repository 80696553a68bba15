#pragma once
#include <functional>
#include <string>

#include <memory>

#include "platform/Engine.h"
#include "platform/Event.h"
#include "services/VerifiedRounds.h"

// The leaderboard client: starts the online services, signs the player in anonymously,
// reports the all-time score and fetches the player's own score, with a retry budget that
// the caller drives through its callbacks.
class OnlineLeaderBoard : public eng::Behaviour {
  public:
    static eng::Ref<OnlineLeaderBoard> Instance;
    static eng::Event OnServicesReady;
    int retries = 0;

    void Restart();
    void InitializeOnlineServices(std::function<void()> next);
    void SignInAnonymously(std::function<void()> next);
    // onReportFailed, when given, runs when the report cannot be made or fails. A score the
    // board already holds (or a negative one) is not sent: it completes at once.
    void ReportScore(long long score, const std::string& leaderboardID,
                     std::function<void()> onReportComplete,
                     std::function<void()> onReportFailed = {});
    void GetPlayerScore(const std::string& leaderboardID, std::function<void(double)> callback,
                        std::function<void()> callbackRetry, std::function<void()> callbackFail);

    // The score as the log shows it: "12.9", "100".
    static std::string ScoreText(double score);

    // From the start until the player is signed in (or the sign-in has failed): what is read
    // from the leaderboard meanwhile would be read without the player, or not at all.
    bool startingUp() const { return startingUp_; }

    // The rounds handed in to be verified, their tickets and the player's name.
    VerifiedRounds& rounds() { return *rounds_; }

  protected:
    void Awake() override;
    void Start() override;

  private:
    // What the board is known to hold for the signed-in player: the highest value it
    // acknowledged or gave back. A report at or below it would change nothing there.
    struct Held {
        std::string playerId;
        long long score = -1;
    };
    bool BoardHolds(long long score) const;
    void NoteHeld(long long score);

    void StartUp();
    // Spends one retry of the budget on `retry`, or runs `giveUp` once it is spent.
    void RetryOrGiveUp(const std::function<void()>& retry, const std::function<void()>& giveUp);
    void FetchFailed(const std::string& message, const std::function<void()>& callbackRetry,
                     const std::function<void()>& callbackFail);

    Held held_;
    bool startingUp_ = false;
    std::unique_ptr<VerifiedRounds> rounds_;
};
