#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/services/OnlineServices.h"

namespace eng::services {

// The leaderboard server's answers about verified rounds, checked where they come in: a
// ticket, a verified score and a board, each with every field in its range; names are kept
// to what a name may hold (anything else shows as a player number). Nothing for an answer
// that is not one.
class BoardAnswers {
  public:
    static constexpr std::size_t kMostRows = 1000;

    static std::optional<RoundTicket> Ticket(const nlohmann::json& body);
    static std::optional<std::int64_t> VerifiedScore(const nlohmann::json& body);
    static std::optional<BoardView> Board(const nlohmann::json& body);
    // Seconds since 1970 of a UTC time "YYYY-MM-DDTHH:MM:SS[.fraction]Z", and back.
    static std::optional<std::int64_t> UnixTime(std::string_view rfc3339);
    static std::string Rfc3339(std::int64_t unixSeconds);
    // A ticket as the server gives it, to be kept and read back with Ticket.
    static nlohmann::json TicketJson(const RoundTicket& ticket);
    // An id as the server gives tickets and players: 1 to 64 of A-Z a-z 0-9 - _.
    static bool TicketIdLike(std::string_view id);
    // A name as the game shows it: 3 to 16 letters, digits, spaces, '-' and '_', neither
    // starting nor ending with a space.
    static bool ValidName(std::string_view name);
    // What is wrong with a name, in that order: a character that is none of those, a length
    // outside 3 to 16, a space at either end; None for a valid one.
    enum class NameFault { None, Characters, Length, EdgeSpace };
    static NameFault FaultOf(std::string_view name);
    // "Player 4821": the name of a player who has not chosen one, the same for an id
    // wherever it is shown.
    static std::string DefaultName(std::string_view playerId);
};

}  // namespace eng::services
