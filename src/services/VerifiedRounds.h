#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/LineFile.h"
#include "platform/services/OnlineServices.h"

// Rounds that the leaderboard server checks before they count on the boards players see.
// Before a round the game takes one of a few tickets kept ahead (tickets.jsonl in the data
// directory, topped up while online, so that rounds played offline can be handed in later);
// a finished round's record waits in rounds-pending.jsonl (bounded) until the game is online
// and its turn comes, oldest first. A round the server refuses is said in the log with the
// server's reason and never sent again. The player's chosen name goes to the server too.
class VerifiedRounds {
  public:
    static constexpr const char* kTicketFile = "tickets.jsonl";
    static constexpr const char* kPendingFile = "rounds-pending.jsonl";
    static constexpr std::size_t kTicketsKept = 5;
    static constexpr std::size_t kMostPending = 50;
    static constexpr const char* kNameKey = "playerName";
    static constexpr const char* kNameSentKey = "playerNameSent";

    explicit VerifiedRounds(eng::Engine& engine);

    // Online: fewer than kTicketsKept tickets are topped up, and the waiting rounds handed in.
    void Online();
    // A kept ticket of that kind ("normal", or "daily" for today's UTC day), taken for a
    // round; nothing when none is kept.
    std::optional<eng::services::RoundTicket> TakeTicket(const std::string& kind);
    // Today's daily ticket: a kept one, or one asked for now.
    void DailyTicket(std::function<void(std::optional<eng::services::RoundTicket>)> done);
    // A finished round's record. It waits until `final` (the bonus may still come): a later
    // call for the same ticket replaces it; Release makes every waiting round final.
    void Finished(const std::string& ticket, const std::string& record, bool final);
    void Release();

    // The name the player chose, or the name the boards give a player who has not.
    std::string Name() const;
    bool NameChosen() const;
    // A valid name is kept and sent to the server; false for one that is not a name.
    bool SetName(const std::string& name);

    std::size_t ticketsKept() const { return tickets_.size(); }
    std::size_t waiting() const { return pending_.size(); }
    // The UTC day of the engine's wall clock, "YYYY-MM-DD".
    std::string Today() const;

  private:
    struct Pending {
        std::string ticket;
        std::string record;
        bool final = false;
    };
    void LoadTickets();
    void LoadPending();
    void StoreTickets();
    void StorePending();
    void DropExpired();
    void TopUp();
    void HandIn();
    void Close(const std::string& ticket);
    void SendName();
    std::int64_t NowUnix() const;

    eng::Engine& engine_;
    eng::LineFile ticketFile_;
    eng::LineFile pendingFile_;
    std::vector<eng::services::RoundTicket> tickets_;
    std::vector<Pending> pending_;
    // Rounds made final in this session, handed in or on their way: a finished round kept
    // again afterwards (a save as the next round sets up) is not a round to send again.
    std::vector<std::string> closed_;
    bool askingTicket_ = false;
    bool handingIn_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
