/*
 * Makes the round, board and name requests of a game client against one server and one
 * environment. A round goes from Ticket to Play, which has RecordFor replay the ticket's deal and
 * passes the text to Submit. Ticket, Top and Around return parsed JSON, or null for an answer
 * other than success, while the other calls return the whole result so that a test can check its
 * status.
 */
#pragma once
#include <cstdint>
#include <string>

#include "round_player.h"
#include "test_support.h"

namespace lbtest {

// The calls of rounds, boards and names, as the game makes them.
class RoundsClient {
  public:
    explicit RoundsClient(int port, std::string environment = "dev")
        : http_(port), environment_(std::move(environment)) {}

    // POST /v1/ENV/rounds: the ticket's body, or null when refused.
    nlohmann::json Ticket(const Credential& c, const std::string& kind = "normal") {
        auto res = http_.Send("POST", "/v1/" + environment_ + "/rounds",
                              "{\"kind\":\"" + kind + "\"}", ApiClient::Auth(c.token));
        return res && res->status == 201 ? res->json() : nlohmann::json();
    }
    Result Submit(const Credential& c, const std::string& ticket, const std::string& record) {
        return http_.Send("PUT", "/v1/" + environment_ + "/rounds/" + ticket, record,
                          ApiClient::Auth(c.token));
    }
    // A round played on the ticket's deal by the simple player, and sent.
    Result Play(const Credential& c, const nlohmann::json& ticket, bool last = false,
                int bonus = 0) {
        // Needs a granted ticket, not the null that Ticket returns on refusal, since the id and
        // the seed are read from it.
        return Submit(c, ticket["ticket"], RecordFor(ticket, last, bonus).Text());
    }
    Result Board(const std::string& board, const std::string& query = "",
                 const Headers& headers = {}) {
        return http_.Get("/v1/" + environment_ + "/leaderboards/" + board + "/scores" +
                             (query.empty() ? "" : "?" + query),
                         headers);
    }
    nlohmann::json Top(const std::string& board, const std::string& query = "") {
        auto res = Board(board, query);
        return res && res->status == 200 ? res->json() : nlohmann::json();
    }
    nlohmann::json Around(const Credential& c, const std::string& board, int n,
                          const std::string& more = "") {
        // What is passed in more is appended as it stands, so it has to begin with "&".
        auto res =
            Board(board, "around=me&n=" + std::to_string(n) + more, ApiClient::Auth(c.token));
        return res && res->status == 200 ? res->json() : nlohmann::json();
    }
    Result SetName(const Credential& c, const std::string& name) {
        // Building the body with dump() escapes quotes and control characters in the name, so odd
        // names still reach the server as valid JSON.
        return http_.Send("PUT", "/v1/" + environment_ + "/players/" + c.playerId + "/name",
                          nlohmann::json{{"name", name}}.dump(), ApiClient::Auth(c.token));
    }
    HttpClient& http() { return http_; }

    static rules::Record RecordFor(const nlohmann::json& ticket, bool last = false, int bonus = 0) {
        // The seed comes as decimal text, and stoull keeps all its 64 bits.
        const std::uint64_t seed = std::stoull(ticket["seed"].get<std::string>());
        const int rotations = ticket.value("rotations", 0);
        rules::Record record = RoundPlayer(last).Play(seed, rotations);
        if (bonus != 0) {
            // The claim comes 400 ms after the last move, so times keep rising: after ten moves,
            // at 6000, it is at 6400. The claimed score goes up by the same points and still
            // agrees with the moves. The round must have at least one move.
            record.moves.push_back({record.moves.back().ms + 400, rules::Move::ClaimBonus(bonus)});
            *record.score += bonus;
        }
        return record;
    }

  private:
    HttpClient http_;
    std::string environment_;
};

// The player ids of a list's entries, in order.
inline std::vector<std::string> Ids(const nlohmann::json& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e["playerId"]);
    return ids;
}

}  // namespace lbtest
