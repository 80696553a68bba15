#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Calendar.h"
#include "Clock.h"
#include "Http.h"
#include "Log.h"
#include "Metrics.h"
#include "RateLimiter.h"
#include "Requests.h"
#include "Router.h"
#include "Settings.h"
#include "Store.h"

namespace lb {

// The HTTP interface (README.md beside this folder): routes, checks of everything a request
// carries, the token check of every write, rate limits, CORS, health and metrics. Rounds and
// the boards players see are in ApiRounds.cpp.
class Api {
  public:
    Api(Store& store, const Settings& settings, Metrics& metrics, Log& log,
        const std::atomic<bool>& draining, const Clock& clock);
    // Answers every request; never throws.
    asio::awaitable<HttpResponse> Handle(HttpRequest request);

    // What a path names.
    struct Scope {
        std::string environment;
        std::string board;
        std::string player;
        std::string ticket;
    };

  private:
    asio::awaitable<HttpResponse> Route(int route, const HttpRequest& request,
                                        const std::vector<std::string_view>& parts);
    asio::awaitable<HttpResponse> SignUp(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> CheckPlayer(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> PutScore(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> GetEntry(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> GetTop(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> Ready();
    HttpResponse Metrics(const HttpRequest& request);
    asio::awaitable<HttpResponse> RouteBoard(int route, const HttpRequest& request, Scope& scope);

    // ApiRounds.cpp
    asio::awaitable<HttpResponse> NewTicket(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> SubmitRound(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> SetName(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> GetBoard(const HttpRequest& request, const Scope& scope);
    asio::awaitable<HttpResponse> GetBoardEntry(const HttpRequest& request, const Scope& scope);
    // The player the request's bearer token belongs to, or nothing.
    asio::awaitable<std::optional<std::string>> Bearer(const HttpRequest& request,
                                                       const std::string& environment);
    asio::awaitable<std::string> DailySecret();
    // A board read's query, into `query`, and the period it names (the current one, or an
    // archive); nothing when the query is not one or the period is not kept, with the
    // refusal in `refused`.
    std::optional<BoardPeriod> PeriodOf(const HttpRequest& request, const Scope& scope,
                                        BoardQuery& query, HttpResponse& refused) const;
    std::vector<Period> PeriodsFor(const Ticket& ticket, std::int64_t nowMs) const;
    // Starts dropping what is past its time, at most once a minute an environment.
    asio::awaitable<void> DropExpiredSoon(const std::string& environment);

    // Whether the request's bearer token hashes to the stored hash (compared in constant time,
    // against a decoy when the player is unknown).
    bool TokenMatches(const HttpRequest& request, const std::optional<std::string>& stored) const;
    // A 401; or a 429 once the address has spent its budget of refused tokens.
    HttpResponse Unauthorized(const HttpRequest& request);
    HttpResponse TooMany(const std::string& limit, const char* retryAfter,
                         const std::string& message);
    void AddCommonHeaders(HttpResponse& response) const;

    Store& store_;
    const Settings& settings_;
    lb::Metrics& metrics_;
    Log& log_;
    const std::atomic<bool>& draining_;
    Router router_;
    RateLimiter signups_;
    RateLimiter authFailures_;
    RateLimiter writesByAddress_;
    RateLimiter writesByPlayer_;
    RateLimiter tickets_;
    std::string decoyHash_;
    const Clock& clock_;
    std::mutex secretMutex_;
    std::string dailySecret_;  // never logged
    std::mutex dropsMutex_;
    std::map<std::string, std::int64_t> lastDrop_;  // by environment, on the server's clock
    // Records are checked off the event loops, a bounded number at a time: the longest takes
    // tens of milliseconds.
    asio::thread_pool checkers_;
    std::atomic<int> checking_{0};
};

// A JSON error body: {"error": message}.
HttpResponse Refusal(int status, const std::string& message);

}  // namespace lb
