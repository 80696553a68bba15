/*
 * Checks a player's token hash against the stored one and, on a match, passes the score on to the
 * concrete store's SubmitScore, in two separate calls.
 */
#include "Store.h"

#include "Credentials.h"

namespace lb {

asio::awaitable<std::optional<std::int64_t>> Store::SubmitScoreAs(std::string environment,
                                                                  std::string board,
                                                                  std::string playerId,
                                                                  std::string tokenHash,
                                                                  std::int64_t score) {
    auto stored = co_await TokenHash(environment, playerId);
    if (!stored || !credentials::SameHash(tokenHash, *stored)) co_return std::nullopt;
    // The arguments can be moved from now: TokenHash was given copies of the two it needed.
    co_return co_await SubmitScore(std::move(environment), std::move(board), std::move(playerId),
                                   score);
}

}  // namespace lb
