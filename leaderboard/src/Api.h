#pragma once
#include <memory>
#include <string>

#include "RateLimiter.h"
#include "Settings.h"
#include "Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lb {

// The HTTP interface (README.md beside this folder): routes, checks of everything a request
// carries, the token check of every write, rate limits and CORS.
class Api {
  public:
    Api(Store& store, const Settings& settings);
    void Install(httplib::Server& server);

  private:
    struct Scope;  // the environment, leaderboard and player a request names

    void SignUp(const httplib::Request& req, httplib::Response& res);
    void CheckPlayer(const httplib::Request& req, httplib::Response& res);
    void PutScore(const httplib::Request& req, httplib::Response& res);
    void GetEntry(const httplib::Request& req, httplib::Response& res);
    void GetTop(const httplib::Request& req, httplib::Response& res);
    void Health(const httplib::Request& req, httplib::Response& res);

    // Reads the path's parts; answers false with the response set when one is refused.
    bool ReadScope(const httplib::Request& req, httplib::Response& res, Scope& scope,
                   bool withBoard, bool withPlayer);
    // Whether the request's bearer token is the player's; answers 401 when not.
    bool Authorized(const httplib::Request& req, httplib::Response& res, const Scope& scope);
    bool Known(const std::vector<std::string>& names, const std::string& name) const;

    Store& store_;
    const Settings& settings_;
    RateLimiter signups_;
    RateLimiter writesByAddress_;
    RateLimiter writesByPlayer_;
    // Compared against when a player is unknown, so that the answer takes as long.
    std::string decoyHash_;
};

// Sets a JSON error body: {"error": message}.
void Refuse(httplib::Response& res, int status, const std::string& message);

}  // namespace lb
