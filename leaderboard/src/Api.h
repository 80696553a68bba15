#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "Http.h"
#include "Log.h"
#include "Metrics.h"
#include "RateLimiter.h"
#include "Router.h"
#include "Settings.h"
#include "Store.h"

namespace lb {

// The HTTP interface (README.md beside this folder): routes, checks of everything a request
// carries, the token check of every write, rate limits, CORS, health and metrics.
class Api {
  public:
    Api(Store& store, const Settings& settings, Metrics& metrics, Log& log,
        const std::atomic<bool>& draining);
    // Answers every request; never throws.
    asio::awaitable<HttpResponse> Handle(HttpRequest request);

    struct Scope;  // the environment, leaderboard and player a path names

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
    std::string decoyHash_;
};

// A JSON error body: {"error": message}.
HttpResponse Refusal(int status, const std::string& message);

}  // namespace lb
