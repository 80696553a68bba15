/*
 * Turns a parsed HTTP request into an answer: Handle finds the route, Route narrows the path to a
 * Scope and picks one handler, and the common headers go on last. Handlers refuse by returning a
 * response, while store failures travel up as exceptions to Handle, which answers them with 503.
 * The rate limiters are shared by the requests in flight, so what one request spends is missing
 * for the next. Handlers hold references to the request and the scope across their waits, which
 * works because the callers up to Handle stay suspended until they finish.
 */
#include "Api.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "Credentials.h"
#include "JsonText.h"

namespace lb {

namespace {

using nlohmann::json;

constexpr double kMaxScore = 9007199254740992.0;  // 2^53: every whole number below is exact

// The values index kRouteNames, so a new route needs its name at the same position there. They
// start at 0 because Handle takes a negative route as no match.
enum Routes {
    kHealth,
    kReady,
    kMetrics,
    kSignUp,
    kCheckPlayer,
    kPutScore,
    kGetEntry,
    kGetTop,
    kNewTicket,
    kSubmitRound,
    kSetName
};
const char* const kRouteNames[] = {"health",       "ready",        "metrics",   "sign_up",
                                   "check_player", "put_score",    "get_entry", "get_top",
                                   "new_ticket",   "submit_round", "set_name"};

HttpResponse Json(int status, const json& body) {
    return MakeResponse(status, body.dump());
}

// The score of a body {"score": N}: a whole number from 0 to 2^53. Answers why it is refused,
// or an empty text.
std::string ReadScore(const std::string& body, std::int64_t& score) {
    // With exceptions turned off, parse answers a discarded value for bad text, so a malformed
    // body becomes a refusal and not a 500.
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return "the body is not JSON";
    if (!doc.is_object()) return "the body must be a JSON object";
    auto it = doc.find("score");
    if (it == doc.end()) return "the body needs a score";
    if (!it->is_number()) return "the score must be a number";
    // nlohmann counts unsigned values as integers too, so this test has to come before
    // is_number_integer, which is then left with signed ones such as -5. Comparing as integers
    // keeps 9007199254740993 out; as a double it would round to 2^53 and pass.
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(kMaxScore)) return "the score is out of range";
        score = static_cast<std::int64_t>(value);
        return "";
    }
    if (it->is_number_integer()) return "the score must not be negative";
    // Numbers written with a point or an exponent end here: 1e3 is taken as 1000 and 12.5 is
    // refused. The range is checked before the cast, since casting a double too large for int64 is
    // undefined.
    double value = it->get<double>();
    if (!std::isfinite(value)) return "the score is out of range";
    if (value < 0) return "the score must not be negative";
    if (value > kMaxScore) return "the score is out of range";
    if (value != std::floor(value)) return "the score must be a whole number";
    score = static_cast<std::int64_t>(value);
    return "";
}

// {"playerId":ID,"score":N}
HttpResponse ScoreAnswer(std::string_view playerId, std::int64_t score) {
    std::string body = "{\"playerId\":";
    json_text::AppendString(body, playerId);
    body += ",\"score\":";
    json_text::AppendNumber(body, score);
    body += '}';
    return MakeResponse(200, std::move(body));
}

bool Known(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

HttpResponse Refusal(int status, const std::string& message) {
    return Json(status, {{"error", message}});
}

// The store, settings, metrics, log, draining flag and clock are kept by reference and must
// outlive the Api. Settings per minute or hour become rates per second: 6 sign-ups a minute give
// signups_ 0.1 and 6. An address gets twenty times a player's write budget, so 2 writes a second
// make 40 and 80 against 2 and 4. The decoy is the hash of a fresh token that is handed to nobody.
// The checker pool gets half the processors within 1 to 4: an unknown count (0) gives 1, 6 give 3,
// 16 give 4.
Api::Api(Store& store, const Settings& settings, lb::Metrics& metrics, Log& log,
         const std::atomic<bool>& draining, const Clock& clock)
    : store_(store),
      settings_(settings),
      metrics_(metrics),
      log_(log),
      draining_(draining),
      signups_(settings.signupsPerMinute / 60.0, settings.signupsPerMinute),
      authFailures_(settings.authFailuresPerMinute / 60.0, settings.authFailuresPerMinute),
      writesByAddress_(settings.writesPerSecond * 20, settings.writesPerSecond * 40),
      writesByPlayer_(settings.writesPerSecond, settings.writesPerSecond * 2),
      tickets_(settings.ticketsPerHour / 3600.0, settings.ticketsPerHour),
      decoyHash_(credentials::Hash(credentials::NewToken())),
      clock_(clock),
      dailySecret_(settings.dailySecret),
      checkers_(static_cast<size_t>(
          std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4))) {
    // Route reads the {} parts by position: the environment first, then the board, player or
    // ticket, then the player on score paths. Changing a pattern here means changing those indexes
    // too.
    const std::string scores = "/v1/{}/leaderboards/{}/scores";
    router_.Add("GET", "/health", kHealth);
    router_.Add("GET", "/ready", kReady);
    router_.Add("GET", "/metrics", kMetrics);
    router_.Add("POST", "/v1/{}/players", kSignUp);
    router_.Add("GET", "/v1/{}/players/{}", kCheckPlayer);
    router_.Add("PUT", scores + "/{}", kPutScore);
    router_.Add("GET", scores + "/{}", kGetEntry);
    router_.Add("GET", scores, kGetTop);
    router_.Add("POST", "/v1/{}/rounds", kNewTicket);
    router_.Add("PUT", "/v1/{}/rounds/{}", kSubmitRound);
    router_.Add("PUT", "/v1/{}/players/{}/name", kSetName);
}

// The request is taken by value so that it lives in this coroutine's frame; the handlers only
// refer to it, and a caller's copy could be gone by the time they resume.
asio::awaitable<HttpResponse> Api::Handle(HttpRequest request) {
    HttpResponse response;
    if (request.method == "OPTIONS") {
        // The browser build's preflight: the headers below are on every answer.
        response = MakeResponse(204, "");
        response.route = "preflight";
    } else {
        // A match has three outcomes: a route number, no route but a list of methods the path does
        // take (405), or neither (404).
        Router::Match match = router_.Find(request.method, request.path);
        if (match.route >= 0) {
            try {
                response = co_await Route(match.route, request, match.parts);
            } catch (const StoreError& e) {
                // A store outage is counted and answered apart from other failures, with a retry
                // after one second, because the same request may well succeed later. Other
                // exceptions become a plain 500 whose details go to the log and not to the client.
                metrics_.StoreFailure();
                log_.StoreFailure(e.what());
                response = Refusal(503, "the store is unavailable");
                response.headers.emplace_back("Retry-After", "1");
            } catch (const std::exception& e) {
                log_.Error("failure", {{"message", e.what()}});
                response = Refusal(500, "internal error");
            }
            // This also covers the answers made in the catch blocks, so a failed score write is
            // still counted under "put_score" and not under "none".
            if (response.route == "none") response.route = kRouteNames[match.route];
        } else if (!match.allowed.empty()) {
            response = Refusal(405, "the method is not allowed here");
            response.headers.emplace_back("Allow", match.allowed + ", OPTIONS");
            response.route = "wrong_method";
        } else {
            response = Refusal(404, "no such resource");
            response.route = "unknown";
        }
    }
    // Added after the branches so that refusals carry them too; without the CORS headers a browser
    // would hide the status and body of an error from the page.
    AddCommonHeaders(response);
    if (settings_.accessLog) {
        // The path and status only: tokens travel in a header, scores in the body.
        log_.Info("request", {{"client", request.client.Text()},
                              {"method", request.method},
                              {"path", std::string_view(request.path).substr(0, 256)},
                              {"status", std::int64_t{response.status}}});
    }
    co_return response;
}

void Api::AddCommonHeaders(HttpResponse& response) const {
    response.headers.emplace_back("Access-Control-Allow-Origin", settings_.corsOrigin);
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
    response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    response.headers.emplace_back("Access-Control-Max-Age", "600");
    // The browser build reads Retry-After to send a refused report again.
    response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
    // Answers can hold a new token or ranks that soon change, so no cache may keep them.
    response.headers.emplace_back("Cache-Control", "no-store");
}

asio::awaitable<HttpResponse> Api::Route(int route, const HttpRequest& request,
                                         const std::vector<std::string_view>& parts) {
    if (route == kHealth) co_return Json(200, {{"status", "ok"}, {"store", store_.Kind()}});
    if (route == kReady) co_return co_await Ready();
    if (route == kMetrics) co_return Metrics(request);
    // The three routes above have no path parts, so they must return before parts[0] is read.
    Scope scope;
    scope.environment = parts[0];
    if (!Known(settings_.environments, scope.environment)) {
        co_return Refusal(404, "unknown environment");
    }
    if (route == kSignUp) co_return co_await SignUp(request, scope);
    if (route == kNewTicket) co_return co_await NewTicket(request, scope);
    if (route == kSubmitRound) {
        scope.ticket = parts[1];
        co_return co_await SubmitRound(request, scope);
    }
    // The second part is a player on these two routes and a board on those below. The third part
    // exists on score paths with a player, which is why kGetTop must not read it.
    if (route == kCheckPlayer || route == kSetName) {
        scope.player = parts[1];
    } else {
        scope.board = parts[1];
        if (route != kGetTop) scope.player = parts[2];
        // Verified boards are recognised before the configured list is searched, so they need not
        // be in it, and a configured board of the same name would not be reached.
        if (IsVerifiedBoard(scope.board)) co_return co_await RouteBoard(route, request, scope);
        if (!Known(settings_.leaderboards, scope.board)) {
            co_return Refusal(404, "unknown leaderboard");
        }
        if (route == kGetTop) co_return co_await GetTop(request, scope);
    }
    // What is left here names a player, so one check serves the four handlers below before the
    // store sees the id.
    if (!ValidPlayerId(scope.player)) co_return Refusal(400, "invalid player id");
    if (route == kCheckPlayer) co_return co_await CheckPlayer(request, scope);
    if (route == kSetName) co_return co_await SetName(request, scope);
    if (route == kPutScore) co_return co_await PutScore(request, scope);
    co_return co_await GetEntry(request, scope);
}

// The boards players see take verified rounds only: no score is written to them.
asio::awaitable<HttpResponse> Api::RouteBoard(int route, const HttpRequest& request, Scope& scope) {
    // Refused before the id, token or body is looked at, since no request could make this write
    // acceptable.
    if (route == kPutScore) {
        HttpResponse response =
            Refusal(405, "this board takes verified rounds only, through PUT /v1/ENV/rounds/ID");
        response.headers.emplace_back("Allow", "GET, OPTIONS");
        co_return response;
    }
    if (route == kGetTop) co_return co_await GetBoard(request, scope);
    if (!ValidPlayerId(scope.player)) co_return Refusal(400, "invalid player id");
    co_return co_await GetBoardEntry(request, scope);
}

// The comparison comes first and has_value last on purpose: an unknown player costs the same
// hashing as a wrong token, so the time taken does not tell whether the id exists. A true answer
// also means that stored holds a value, which CheckPlayer relies on when it dereferences it.
bool Api::TokenMatches(const HttpRequest& request, const std::optional<std::string>& stored) const {
    auto token = BearerToken(request.authorization);
    if (!token) return false;
    return credentials::Matches(std::string(*token), stored ? *stored : decoyHash_) &&
           stored.has_value();
}

// The budget is charged here and so by refusals alone; requests with a good token leave it
// untouched. A missing token is charged like a wrong one.
HttpResponse Api::Unauthorized(const HttpRequest& request) {
    if (!authFailures_.Allow(request.client.LimitKey())) {
        return TooMany("auth_failures", "60", "too many refused tokens from this address");
    }
    HttpResponse response = Refusal(
        401, request.authorization.empty() ? "a bearer token is needed" : "the token is refused");
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    return response;
}

// The limit is the name the refusal is counted under in the metrics, and retryAfter is in seconds,
// sent as it stands.
HttpResponse Api::TooMany(const std::string& limit, const char* retryAfter,
                          const std::string& message) {
    metrics_.Refused(limit);
    HttpResponse response = Refusal(429, message);
    response.headers.emplace_back("Retry-After", retryAfter);
    return response;
}

// The limit is charged before anything is made or stored, so a refused sign-up costs no store
// call. The store gets the hash alone; the token itself is in this one answer and cannot be read
// back later.
asio::awaitable<HttpResponse> Api::SignUp(const HttpRequest& request, const Scope& scope) {
    if (!signups_.Allow(request.client.LimitKey())) {
        co_return TooMany("signups", "60", "too many sign-ups from this address");
    }
    std::string token = credentials::NewToken();
    std::string hash = credentials::Hash(token);
    // CreatePlayer answers false when it did not create the player, and a new id is then tried
    // with the same token. After three failures the client gets a 503 instead of waiting on more
    // tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string id = credentials::NewPlayerId();
        const bool created = co_await store_.CreatePlayer(scope.environment, id, hash);
        if (created) {
            co_return Json(201, {{"playerId", id}, {"token", token}});
        }
    }
    co_return Refusal(503, "no free player id");
}

asio::awaitable<HttpResponse> Api::CheckPlayer(const HttpRequest& request, const Scope& scope) {
    auto stored = co_await store_.TokenHash(scope.environment, scope.player);
    if (!TokenMatches(request, stored)) co_return Unauthorized(request);
    // A player from before tickets is found by their token from now on.
    co_await store_.IndexToken(scope.environment, scope.player, *stored);
    co_return Json(200, {{"playerId", scope.player}});
}

// The token is checked before any write budget is charged, so that forged tokens spend only
// the address's budget of failures, never a player's writes. While both budgets have room the
// store checks the token and writes in one call, and the budgets are charged after it (a few
// writes at once may overdraw them, and pay it back); once either is spent, the token is
// checked first and the write refused.
asio::awaitable<HttpResponse> Api::PutScore(const HttpRequest& request, const Scope& scope) {
    std::int64_t score = 0;
    if (std::string why = ReadScore(request.body, score); !why.empty()) {
        co_return Refusal(400, why);
    }
    // The environment is part of the key, so a player id used in two environments has two budgets.
    // SetName builds the same key and draws on the same budget.
    const std::string player = scope.environment + "/" + scope.player;
    const std::string address = request.client.LimitKey();
    auto token = BearerToken(request.authorization);
    // HasRoom looks without charging, and the charge follows once the store has accepted the
    // token. A request without a token skips this branch and is refused below.
    if (token && writesByPlayer_.HasRoom(player) && writesByAddress_.HasRoom(address)) {
        auto kept = co_await store_.SubmitScoreAs(scope.environment, scope.board, scope.player,
                                                  credentials::Hash(std::string(*token)), score);
        // An empty answer means the token did not fit the player, and it returns before Take so
        // that the player's budget is not touched.
        if (!kept) co_return Unauthorized(request);
        writesByPlayer_.Take(player);
        writesByAddress_.Take(address);
        // The answer carries the score the store reports as kept, which need not be the one just
        // sent.
        co_return ScoreAnswer(scope.player, *kept);
    }
    auto stored = co_await store_.TokenHash(scope.environment, scope.player);
    if (!TokenMatches(request, stored)) co_return Unauthorized(request);
    if (!writesByPlayer_.Allow(player)) {
        co_return TooMany("player_writes", "1", "too many writes for this player");
    }
    if (!writesByAddress_.Allow(address)) {
        co_return TooMany("address_writes", "1", "too many writes from this address");
    }
    // Reached when a budget had no room at the first look but both allowed the write after the
    // token check, for example because they refilled during the wait for the store.
    std::int64_t kept =
        co_await store_.SubmitScore(scope.environment, scope.board, scope.player, score);
    co_return ScoreAnswer(scope.player, kept);
}

asio::awaitable<HttpResponse> Api::GetEntry(const HttpRequest& request, const Scope& scope) {
    // One store call brings the token hash and the entry together, so the entry is already here
    // when the token is checked and must not be used before that.
    PlayerRead read = co_await store_.ReadPlayer(scope.environment, scope.board, scope.player);
    if (!TokenMatches(request, read.tokenHash)) co_return Unauthorized(request);
    std::string body = "{\"count\":";
    json_text::AppendNumber(body, read.count);
    body += ",\"entry\":";
    // A known player without a score on this board gets "entry":null and status 200, not a 404.
    if (read.entry) {
        json_text::AppendEntry(body, read.entry->playerId, read.entry->rank, read.entry->score);
    } else {
        body += "null";
    }
    body += '}';
    co_return MakeResponse(200, std::move(body));
}

// No token is asked for: these boards are open to read, unlike a single player's entry.
asio::awaitable<HttpResponse> Api::GetTop(const HttpRequest& request, const Scope& scope) {
    BoardQuery query;
    if (std::string why = ReadBoardQuery(request.query, query); !why.empty()) {
        co_return Refusal(400, why);
    }
    // ReadBoardQuery also reads what the period boards take, so those parts are refused here
    // instead of being silently ignored.
    if (query.around || query.day || query.week) {
        co_return Refusal(400, "around, date and week are for the daily, weekly and best boards");
    }
    TopRead read = co_await store_.ReadTop(scope.environment, scope.board, query.limit);
    std::string body = "{\"count\":";
    json_text::AppendNumber(body, read.count);
    body += ",\"entries\":[";
    for (const Entry& e : read.entries) {
        // The body ends in '[' before the first entry and in '}' after one, so the comma falls
        // between entries and an empty board gives "entries":[].
        if (body.back() == '}') body += ',';
        json_text::AppendEntry(body, e.playerId, e.rank, e.score);
    }
    body += "]}";
    co_return MakeResponse(200, std::move(body));
}

// While draining, the store is not asked and the answer is 503 at once, so a load balancer that
// polls this stops sending requests. The status text tells that case from an unreachable store.
asio::awaitable<HttpResponse> Api::Ready() {
    const bool draining = draining_.load();
    bool reachable = false;
    if (!draining) reachable = co_await store_.Ready();
    const char* status = draining ? "draining" : reachable ? "ready" : "unavailable";
    co_return Json(reachable ? 200 : 503, {{"status", status}, {"store", store_.Kind()}});
}

HttpResponse Api::Metrics(const HttpRequest& request) {
    // An empty metricsFrom setting means this machine only, not everyone. The list is built once,
    // at the first request.
    static const std::vector<Cidr> kLoopback = {*Cidr::Parse("127.0.0.0/8"), *Cidr::Parse("::1")};
    const auto& allowed = settings_.metricsFrom.empty() ? kLoopback : settings_.metricsFrom;
    if (!AnyContains(allowed, request.client)) return Refusal(403, "metrics are not public");
    HttpResponse response = MakeResponse(200, metrics_.Render());
    // The content type of the Prometheus text format, which a scraper uses to choose its parser.
    response.contentType = "text/plain; version=0.0.4";
    return response;
}

}  // namespace lb
