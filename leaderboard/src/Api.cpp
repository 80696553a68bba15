#include "Api.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Credentials.h"

namespace lb {

namespace {

using nlohmann::json;

constexpr double kMaxScore = 9007199254740992.0;  // 2^53: every whole number below is exact
constexpr int kMaxPage = 1000;
constexpr int kDefaultPage = 100;

void Send(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void TooMany(httplib::Response& res, const char* retryAfter, const std::string& message) {
    res.set_header("Retry-After", retryAfter);
    Send(res, 429, {{"error", message}});
}

json EntryJson(const Entry& e) {
    return {{"playerId", e.playerId}, {"score", e.score}, {"rank", e.rank}};
}

bool IsHex(const std::string& text, size_t size) {
    if (text.size() != size) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The score of a body {"score": N}: a whole number from 0 to 2^53. Answers why it is refused,
// or an empty text.
std::string ReadScore(const std::string& body, std::int64_t& score) {
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return "the body is not JSON";
    if (!doc.is_object()) return "the body must be a JSON object";
    auto it = doc.find("score");
    if (it == doc.end()) return "the body needs a score";
    if (!it->is_number()) return "the score must be a number";
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(kMaxScore)) return "the score is out of range";
        score = static_cast<std::int64_t>(value);
        return "";
    }
    if (it->is_number_integer()) return "the score must not be negative";
    double value = it->get<double>();
    if (!std::isfinite(value)) return "the score is out of range";
    if (value < 0) return "the score must not be negative";
    if (value > kMaxScore) return "the score is out of range";
    if (value != std::floor(value)) return "the score must be a whole number";
    score = static_cast<std::int64_t>(value);
    return "";
}

}  // namespace

struct Api::Scope {
    std::string environment;
    std::string board;
    std::string player;
};

void Refuse(httplib::Response& res, int status, const std::string& message) {
    Send(res, status, {{"error", message}});
}

Api::Api(Store& store, const Settings& settings)
    : store_(store),
      settings_(settings),
      signups_(settings.signupsPerMinute / 60.0, settings.signupsPerMinute),
      writesByAddress_(settings.writesPerSecond * 20, settings.writesPerSecond * 40),
      writesByPlayer_(settings.writesPerSecond, settings.writesPerSecond * 2),
      decoyHash_(credentials::Hash(credentials::NewToken())) {}

void Api::Install(httplib::Server& server) {
    const std::string env = "/v1/([^/]+)";
    const std::string score = env + "/leaderboards/([^/]+)/scores";
    auto bind = [this](void (Api::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            (this->*handler)(req, res);
        };
    };
    server.Get("/health", bind(&Api::Health));
    server.Post(env + "/players", bind(&Api::SignUp));
    server.Get(env + "/players/([^/]+)", bind(&Api::CheckPlayer));
    server.Put(score + "/([^/]+)", bind(&Api::PutScore));
    server.Get(score + "/([^/]+)", bind(&Api::GetEntry));
    server.Get(score, bind(&Api::GetTop));
    // Preflight of the browser build: the headers below are on every answer.
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.set_default_headers({
        {"Access-Control-Allow-Origin", settings_.corsOrigin},
        {"Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS"},
        {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
        {"Access-Control-Max-Age", "600"},
        {"Cache-Control", "no-store"},
    });
}

bool Api::Known(const std::vector<std::string>& names, const std::string& name) const {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool Api::ReadScope(const httplib::Request& req, httplib::Response& res, Scope& scope,
                    bool withBoard, bool withPlayer) {
    size_t part = 1;
    scope.environment = req.matches[part++];
    if (!Known(settings_.environments, scope.environment)) {
        Refuse(res, 404, "unknown environment");
        return false;
    }
    if (withBoard) {
        scope.board = req.matches[part++];
        if (!Known(settings_.leaderboards, scope.board)) {
            Refuse(res, 404, "unknown leaderboard");
            return false;
        }
    }
    if (withPlayer) {
        scope.player = req.matches[part++];
        if (!ValidPlayerId(scope.player)) {
            Refuse(res, 400, "invalid player id");
            return false;
        }
    }
    return true;
}

bool Api::Authorized(const httplib::Request& req, httplib::Response& res, const Scope& scope) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    std::string token = header.rfind(prefix, 0) == 0 ? header.substr(prefix.size()) : "";
    bool ok = false;
    if (IsHex(token, 64)) {
        auto stored = store_.TokenHash(scope.environment, scope.player);
        ok = credentials::Matches(token, stored ? *stored : decoyHash_) && stored.has_value();
    }
    if (!ok) {
        res.set_header("WWW-Authenticate", "Bearer");
        Refuse(res, 401, token.empty() ? "a bearer token is needed" : "the token is refused");
    }
    return ok;
}

void Api::SignUp(const httplib::Request& req, httplib::Response& res) {
    Scope scope;
    if (!ReadScope(req, res, scope, false, false)) return;
    if (!signups_.Allow(req.remote_addr)) {
        return TooMany(res, "60", "too many sign-ups from this address");
    }
    std::string token = credentials::NewToken();
    std::string hash = credentials::Hash(token);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string id = credentials::NewPlayerId();
        if (store_.CreatePlayer(scope.environment, id, hash)) {
            return Send(res, 201, {{"playerId", id}, {"token", token}});
        }
    }
    Refuse(res, 503, "no free player id");
}

void Api::CheckPlayer(const httplib::Request& req, httplib::Response& res) {
    Scope scope;
    if (!ReadScope(req, res, scope, false, true) || !Authorized(req, res, scope)) return;
    Send(res, 200, {{"playerId", scope.player}});
}

void Api::PutScore(const httplib::Request& req, httplib::Response& res) {
    Scope scope;
    if (!ReadScope(req, res, scope, true, true)) return;
    if (!writesByAddress_.Allow(req.remote_addr)) {
        return TooMany(res, "1", "too many writes from this address");
    }
    std::int64_t score = 0;
    if (std::string why = ReadScore(req.body, score); !why.empty()) return Refuse(res, 400, why);
    if (!Authorized(req, res, scope)) return;
    if (!writesByPlayer_.Allow(scope.environment + "/" + scope.player)) {
        return TooMany(res, "1", "too many writes for this player");
    }
    std::int64_t kept = store_.SubmitScore(scope.environment, scope.board, scope.player, score);
    Send(res, 200, {{"playerId", scope.player}, {"score", kept}});
}

void Api::GetEntry(const httplib::Request& req, httplib::Response& res) {
    Scope scope;
    if (!ReadScope(req, res, scope, true, true) || !Authorized(req, res, scope)) return;
    auto entry = store_.PlayerEntry(scope.environment, scope.board, scope.player);
    Send(res, 200,
         {{"entry", entry ? EntryJson(*entry) : json(nullptr)},
          {"count", store_.Count(scope.environment, scope.board)}});
}

void Api::GetTop(const httplib::Request& req, httplib::Response& res) {
    Scope scope;
    if (!ReadScope(req, res, scope, true, false)) return;
    int limit = kDefaultPage;
    if (req.has_param("limit")) {
        const std::string text = req.get_param_value("limit");
        auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), limit);
        if (text.empty() || failure != std::errc() || end != text.data() + text.size() ||
            limit < 1 || limit > kMaxPage) {
            return Refuse(res, 400, "limit must be a whole number from 1 to 1000");
        }
    }
    json entries = json::array();
    for (const Entry& e : store_.Top(scope.environment, scope.board, limit)) {
        entries.push_back(EntryJson(e));
    }
    Send(res, 200, {{"entries", entries}, {"count", store_.Count(scope.environment, scope.board)}});
}

void Api::Health(const httplib::Request&, httplib::Response& res) {
    if (store_.Healthy()) return Send(res, 200, {{"status", "ok"}, {"store", store_.Kind()}});
    Send(res, 503, {{"status", "unavailable"}, {"store", store_.Kind()}});
}

}  // namespace lb
