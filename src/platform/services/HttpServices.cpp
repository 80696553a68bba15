/*
 * Talks to a leaderboard server for one player and brings the answers back to the main loop.
 * Initialize loads the kept player on the files queue, then SignInAnonymously confirms it with the
 * server or signs up; scores, rounds and names need that sign-in, while GetBoard needs only
 * Initialize. Requests go through State::Call, whose answers become an error or a checked value on
 * the main loop. State is read and changed there alone, and pending work holds it weakly, so
 * destroying the services drops later answers without calling their `done`.
 */
#include "platform/services/HttpServices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/DurableFile.h"
#include "platform/Log.h"
#include "platform/services/BoardAnswers.h"

namespace eng::services {

namespace {

using nlohmann::json;

// The id goes into request paths, the token into the Authorization header. Both come from
// CredentialOf, so they have passed UsableId and UsableToken.
struct Credential {
    std::string playerId;
    std::string token;
};

ServiceError NotSignedIn() {
    return {ServiceError::Kind::Authentication, "not signed in"};
}

// A request failure rather than an authentication one: no token was refused, the environment that
// goes into the addresses is just not known yet.
ServiceError NotInitialised() {
    return {ServiceError::Kind::Request, "services not initialised"};
}

// An answer with its body parsed, off the main loop.
struct Answer {
    // The body is a discarded JSON value when the text did not parse. Such a value is no object,
    // so the readers below treat it like an answer of the wrong shape.
    HttpResponse response;
    json body;
};

// What an answer means for the caller: nothing for a 2xx.
std::optional<ServiceError> ErrorOf(const Answer& a) {
    // The status alone decides the kind; the body only adds detail to the message. An error page
    // that is not JSON therefore still gives the right kind.
    const HttpResponse& r = a.response;
    if (r.status >= 200 && r.status < 300) return std::nullopt;
    if (r.status == 0) return ServiceError{ServiceError::Kind::Request, r.error};
    std::string message = "the leaderboard answered " + std::to_string(r.status);
    const json& body = a.body;
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
        // The server's own text is cut to 200 bytes, so that a long answer cannot flood a log or a
        // message.
        message += ": " + body["error"].get<std::string>().substr(0, 200);
    }
    if (r.status == 401 || r.status == 403)
        return ServiceError{ServiceError::Kind::Authentication, message};
    if (r.status == 429) {
        // The wait is at least one second: a missing or zero Retry-After gives 1, a Retry-After of
        // 30 stays 30.
        return ServiceError{ServiceError::Kind::Request, message, std::max(r.retryAfterSeconds, 1)};
    }
    // The server failed or gave up waiting, so this counts like a network failure. What is left,
    // such as a 404 or a 3xx, becomes Other.
    if (r.status >= 500 || r.status == 408) {
        return ServiceError{ServiceError::Kind::Request, message};
    }
    return ServiceError{ServiceError::Kind::Other, message};
}

// For a 2xx whose body lacks what the call needs. It counts as a request failure, so it does not
// sign the player out.
ServiceError Garbled(const std::string& what) {
    return {ServiceError::Kind::Request, "the leaderboard's answer is not understood: " + what};
}

// The player file's key for one server and environment: the base, a space, then for example
// "production". Changing this form would orphan the players already kept, and they would sign up
// afresh.
std::string Key(const std::string& base, const std::string& environment) {
    return base + " " + environment;
}

// The text field `name` of an object, or nothing.
std::optional<std::string> Text(const json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Takes whole and fractional JSON numbers alike; a number written as text, such as "12", gives
// nothing.
std::optional<double> Number(const json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(name);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// What the server gives out, checked as the server checks it: an id of 1 to 64 of
// A-Z a-z 0-9 - _, a token of 64 hex digits. Anything else (a damaged file, or a sign-up
// answer that would plant megabytes in it) is no credential.
bool UsableId(const std::string& id) {
    // The id is put into paths unescaped, so a slash, a question mark or a space in it would
    // change the address. The cast is needed because isalnum is undefined for negative char
    // values.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

bool UsableToken(const std::string& token) {
    // Lower-case digits only: a token with A to F in capitals is refused.
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A credential from an object {"playerId", "token"}, both usable.
std::optional<Credential> CredentialOf(const json& object) {
    auto id = Text(object, "playerId");
    auto token = Text(object, "token");
    if (!id || !token || !UsableId(*id) || !UsableToken(*token)) return std::nullopt;
    return Credential{*id, *token};
}

// An entry {"playerId", "score"}.
std::optional<ScoreEntry> EntryOf(const json& object) {
    auto id = Text(object, "playerId");
    auto score = Number(object, "score");
    if (!id || !score) return std::nullopt;
    return ScoreEntry{*id, *score};
}

}  // namespace

// What the main thread knows; requests in flight reach it only while it exists.
struct HttpServices::State {
    std::string base;
    std::shared_ptr<DurableStorage> file;  // used on the files queue only; null: nothing kept
    Completions* completions = nullptr;    // outlives the services
    std::unique_ptr<HttpTransport> transport;
    // Set by Initialize and part of both the request addresses and the file key, so no request may
    // be built before it.
    std::string environment;
    bool initialized = false;
    // Stays when a refusal clears `me`, so the next sign-in asks the server about this player
    // first instead of signing up at once.
    std::optional<Credential> stored;  // from the file, for this server and environment
    std::optional<Credential> me;      // set while signed in
    // Kept whole so that storing one player rewrites the file with the entries of other servers
    // and environments still in it.
    json saved = json::object();       // the whole file as last read or written
    // The callback captures the State's address, so a State must stay where it was made; the
    // constructor creates it in a shared_ptr and never moves it.
    ScoreReports reports{[this](const std::string& board, double score, int delayMs,
                                ScoreReports::Finished finished) {
        PutScore(board, score, delayMs, std::move(finished));
    }};

    using OnMain = std::function<void(State&, const Answer&)>;

    // Sends the request; `onMain` runs on the main loop with the answer, its body parsed
    // where it arrived (the transport's thread, on the desktop).
    void Call(HttpRequest request, OnMain onMain, std::weak_ptr<State> self) {
        // The completion ticket is taken here, on the caller's side, before the request leaves.
        // The transport's thread works only with its own copies and never locks `self`; the State
        // is looked up once the posted work runs on the main loop.
        transport->Send(std::move(request), [ticket = completions->Begin(), self,
                                             onMain = std::move(onMain)](HttpResponse response) {
            auto answer = std::make_shared<Answer>();
            // The last argument turns parse exceptions off: text that is not JSON gives a
            // discarded value instead of throwing on the transport's thread.
            answer->body = json::parse(response.body, nullptr, false);
            answer->response = std::move(response);
            ticket.Post([self, onMain, answer] {
                if (auto state = self.lock()) onMain(*state, *answer);
            });
        });
    }

    // In the environment "production" the path "/players" becomes the base followed by
    // "/v1/production/players". The base has no slash at its end, as LeaderboardUrl::Parse removes
    // it.
    std::string Url(const std::string& path) const { return base + "/v1/" + environment + path; }
    static std::vector<std::pair<std::string, std::string>> Auth(const Credential& c) {
        return {{"Authorization", "Bearer " + c.token}};
    }
    // Reads `me` without a check, so callers must have made sure that a player is signed in.
    std::string ScorePath(const std::string& board) const {
        return "/leaderboards/" + board + "/scores/" + me->playerId;
    }
    // A refused token ends the sign-in: the next fetch starts the services again.
    void Refused(const Answer& a) {
        // Only `me` goes; `stored` remains for the next sign-in to check. The round calls ask for
        // this on a 401 alone.
        if (a.response.status == 401 || a.response.status == 403) me.reset();
    }
    void PutScore(const std::string& board, double score, int delayMs,
                  ScoreReports::Finished finished);
    // Points back at this State for PutScore, which has no shared pointer to pass to Call. A
    // shared pointer here would keep the State alive for ever.
    std::weak_ptr<State> weak;
};

// Nobody waits on a report: it may take longer than the calls a player waits on.
constexpr int kReportTimeoutMs = 10000;

// Sends one score on behalf of `reports`, which gets the outcome through `finished`. Repeating or
// merging scores is left to ScoreReports; this only makes the request with the delay it is given.
void HttpServices::State::PutScore(const std::string& board, double score, int delayMs,
                                   ScoreReports::Finished finished) {
    // Checked again although AddPlayerScore did so, because ScoreReports chooses when to send and
    // a refused token may have cleared `me` by then. The path and the header below both read it.
    if (!me) return finished(NotSignedIn());
    HttpRequest request{"PUT", Url(ScorePath(board)), Auth(*me), ""};
    request.headers.emplace_back("Content-Type", "application/json");
    // The score goes out as a whole number with its fraction dropped: 1234.9 is sent as 1234.
    request.body = json{{"score", static_cast<long long>(score)}}.dump();
    request.timeoutMs = kReportTimeoutMs;
    request.delayMs = delayMs;
    Call(
        std::move(request),
        [finished = std::move(finished)](State& s, const Answer& a) {
            // The sign-in is ended before `finished` runs, so whatever that starts already sees
            // the player as signed out.
            s.Refused(a);
            finished(ErrorOf(a));
        },
        weak);
}

// Turns the directory into a storage and leaves the rest to the other constructor. An empty
// directory becomes a null storage, with which players last only as long as this object.
HttpServices::HttpServices(LeaderboardUrl server, std::unique_ptr<HttpTransport> transport,
                           const std::filesystem::path& dataDir, Completions& completions)
    : HttpServices(
          std::move(server), std::move(transport),
          dataDir.empty() ? nullptr : std::make_unique<DurableFile>(dataDir / kPlayerFileName),
          completions) {}

HttpServices::HttpServices(LeaderboardUrl server, std::unique_ptr<HttpTransport> transport,
                           std::unique_ptr<DurableStorage> playerFile, Completions& completions)
    : state_(std::make_shared<State>()) {
    state_->base = server.base;
    state_->file = std::move(playerFile);
    state_->completions = &completions;
    state_->transport = std::move(transport);
    // Can only be set once the shared_ptr exists, and must be before the first score report, since
    // PutScore hands it to Call.
    state_->weak = state_;
    files_.StartThread();
}

// Members go in reverse order, `files_` before `state_`. Once `state_` is gone the weak pointers
// in pending answers no longer lock, and those answers are dropped.
HttpServices::~HttpServices() = default;

bool HttpServices::IsSignedIn() const {
    return state_->me.has_value();
}

// Empty while signed out, even when a kept player is waiting in `stored` to be checked.
std::string HttpServices::PlayerId() const {
    return state_->me ? state_->me->playerId : std::string();
}

void HttpServices::Initialize(const std::string& environment, Done done) {
    // The job owns copies of what it needs and shares the storage, so it can finish reading even
    // if the services are destroyed meanwhile. Without a storage it still takes this way, so
    // `done` never runs inside Initialize.
    files_.Run([file = state_->file, ticket = state_->completions->Begin(),
                weak = std::weak_ptr<State>(state_), environment,
                done = std::move(done)]() mutable {
        json saved = json::object();
        if (file) {
            DurableStorage::ReadResult read = file->Read();
            if (read.status == DurableStorage::Status::Read) {
                saved = json::parse(read.text, nullptr, false);
                if (!saved.is_object()) saved = json::object();  // damaged: signs up afresh
            }
        }
        // The result travels back to the main loop before any of it reaches the State, which the
        // files queue must not touch.
        ticket.Post([weak, environment, saved, done = std::move(done)] {
            auto s = weak.lock();
            if (!s) return;
            s->environment = environment;
            s->initialized = true;
            s->saved = saved;
            auto entry = saved.find(Key(s->base, environment));
            // Only the entry for this server and environment is looked at. A missing one is an
            // ordinary first start and stays silent; one that is there but fails CredentialOf is
            // logged below.
            s->stored = entry == saved.end() ? std::nullopt : CredentialOf(*entry);
            if (entry != saved.end() && !s->stored) {
                Log::Warning("The kept leaderboard player is unusable; signing up afresh");
            }
            done(std::nullopt);
        });
    });
}

// Ends in one of three ways: the kept player is confirmed, a new one is made, or `done` gets an
// error and the player stays as before. `me` is set only after the server has answered.
void HttpServices::SignInAnonymously(Done done) {
    State& s = *state_;
    if (!s.initialized) {
        // Posted rather than called, so that the caller's `done` does not run before this method
        // returns. The other early refusals in this file do the same.
        s.completions->Post([done = std::move(done)] { done(NotInitialised()); });
        return;
    }
    // Copied into the answer of the check below, so it may run long after this method has
    // returned. Its use of `this` holds because Call runs an answer only while the State exists,
    // and this object owns the State.
    auto signUp = [this](Done done) {
        State& s = *state_;
        HttpRequest request{
            "POST", s.Url("/players"), {{"Content-Type", "application/json"}}, "{}"};
        s.Call(
            std::move(request),
            [this, done = std::move(done)](State& s, const Answer& a) {
                if (auto error = ErrorOf(a)) return done(error);
                auto made = CredentialOf(a.body);
                if (!made) return done(Garbled("sign-up"));
                // Set in memory first: the player is signed in for this run whether or not the
                // write below succeeds.
                s.me = made;
                s.stored = made;
                s.saved[Key(s.base, s.environment)] = {{"playerId", s.me->playerId},
                                                       {"token", s.me->token}};
                // The text is made here on the main loop, so the job needs nothing from the State.
                // `done` does not wait for the write; if it fails, that is only logged, and the
                // next start will not find this player in the file.
                files_.Run(
                    [file = s.file, text = s.saved.dump(2), ticket = s.completions->Begin()] {
                        std::string why;
                        if (file && !file->Write(text, why)) {
                            ticket.Post([why] {
                                Log::Warning("the leaderboard player could not be stored: " + why);
                            });
                        }
                    });
                done(std::nullopt);
            },
            state_);
    };
    if (!s.stored) return signUp(std::move(done));
    // Ask the server whether the kept token is still this player's.
    HttpRequest check{"GET", s.Url("/players/" + s.stored->playerId), State::Auth(*s.stored), ""};
    s.Call(
        std::move(check),
        [signUp, done = std::move(done)](State& s, const Answer& a) mutable {
            const int status = a.response.status;
            // These answers mean that the server does not accept the kept player, so a new one
            // replaces it. A timeout, a 429 or a 5xx says nothing about the player: it is reported
            // below and `stored` is kept, so a short outage does not cost the player their id.
            if (status == 401 || status == 403 || status == 404 || status == 400) {
                Log::Info("The leaderboard refused the kept player; signing up afresh");
                return signUp(std::move(done));
            }
            if (auto error = ErrorOf(a)) return done(error);
            s.me = s.stored;
            done(std::nullopt);
        },
        state_);
}

// Checks the sign-in and the score, then hands over to ScoreReports, which sends through PutScore.
void HttpServices::AddPlayerScore(const std::string& leaderboardId, double score, Done done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn()); });
        return;
    }
    // The finiteness test is needed on its own, since NaN is not below 0 and would pass the second
    // one. PutScore converts the score to a whole number, which NaN and infinity do not have. A
    // score of 0 is accepted.
    if (!std::isfinite(score) || score < 0) {
        s.completions->Post([done = std::move(done)] {
            done(ServiceError{ServiceError::Kind::Request,
                              "the score is not a number of at least 0"});
        });
        return;
    }
    s.reports.Report(leaderboardId, score, std::move(done));
}

void HttpServices::GetScores(const std::string& leaderboardId, int limit, ScoresDone done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn(), {}); });
        return;
    }
    // A limit of 0 or less asks for 1 entry, one of 5000 for 1000.
    limit = std::clamp(limit, 1, 1000);
    HttpRequest request{
        "GET",
        s.Url("/leaderboards/" + leaderboardId + "/scores?limit=" + std::to_string(limit)),
        {},
        ""};
    s.Call(
        std::move(request),
        [done = std::move(done)](State&, const Answer& a) {
            if (auto error = ErrorOf(a)) return done(error, {});
            const json& body = a.body;
            // A body that is no object takes the same way out as one without "entries".
            auto list = body.is_object() ? body.find("entries") : body.end();
            if (list == body.end() || !list->is_array()) return done(Garbled("top scores"), {});
            std::vector<ScoreEntry> entries;
            for (const auto& e : *list) {
                auto entry = EntryOf(e);
                // One unreadable entry fails the whole answer, so the caller never gets a list
                // with silent gaps. An empty list is a success.
                if (!entry) return done(Garbled("top scores"), {});
                entries.push_back(*entry);
            }
            done(std::nullopt, std::move(entries));
        },
        state_);
}

// Tells apart an empty leaderboard, one the player has no score on, and the player's own entry. An
// answer of count 12 with a null entry gives a standing that is not empty and has no entry.
void HttpServices::GetPlayerEntry(const std::string& leaderboardId, EntryDone done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn(), {}); });
        return;
    }
    HttpRequest request{"GET", s.Url(s.ScorePath(leaderboardId)), State::Auth(*s.me), ""};
    s.Call(
        std::move(request),
        [done = std::move(done)](State& s, const Answer& a) {
            s.Refused(a);
            if (auto error = ErrorOf(a)) return done(error, {});
            const json& body = a.body;
            auto count = Number(body, "count");
            auto entry = count ? body.find("entry") : body.end();
            // "entry" must be present even when the player has no score: null says so plainly,
            // while a missing field means that the answer is not understood.
            if (!count || entry == body.end()) return done(Garbled("own entry"), {});
            PlayerStanding standing;
            standing.leaderboardEmpty = *count == 0;
            if (!entry->is_null()) {
                standing.entry = EntryOf(*entry);
                if (!standing.entry) return done(Garbled("own entry"), {});
            }
            done(std::nullopt, standing);
        },
        state_);
}

// ---- verified rounds ----

namespace {

// The rounds' refusals are the server's judgement of a record (4xx), never the player's token:
// only a 401 signs the player out there.
std::optional<ServiceError> RoundErrorOf(const Answer& a) {
    std::optional<ServiceError> error = ErrorOf(a);
    if (error && a.response.status == 403) error->kind = ServiceError::Kind::Other;
    return error;
}

// The whole board's address; State::ScorePath adds the player's id to the same path.
std::string BoardPath(const std::string& board) {
    return "/leaderboards/" + board + "/scores";
}

}  // namespace

void HttpServices::RequestTicket(const std::string& kind, TicketDone done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn(), {}); });
        return;
    }
    HttpRequest request{"POST", s.Url("/rounds"), State::Auth(*s.me), json{{"kind", kind}}.dump()};
    request.headers.emplace_back("Content-Type", "application/json");
    s.Call(
        std::move(request),
        [done = std::move(done)](State& s, const Answer& a) {
            // A 403 is left out here and RoundErrorOf turns it into Other, so a refused round
            // keeps the player signed in.
            if (a.response.status == 401) s.Refused(a);
            if (auto error = RoundErrorOf(a)) return done(error, {});
            std::optional<RoundTicket> ticket = BoardAnswers::Ticket(a.body);
            if (!ticket) return done(Garbled("round ticket"), {});
            done(std::nullopt, *ticket);
        },
        state_);
}

// The ticket becomes part of the path and the record is sent as the body unchanged, so it must
// already be JSON. The score passed to `done` is the one the server worked out; with an error it
// is 0 and means nothing.
void HttpServices::SubmitRound(const std::string& ticket, const std::string& record,
                               RoundDone done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn(), 0); });
        return;
    }
    HttpRequest request{"PUT", s.Url("/rounds/" + ticket), State::Auth(*s.me), record};
    request.headers.emplace_back("Content-Type", "application/json");
    request.timeoutMs = kReportTimeoutMs;  // nobody waits on it
    s.Call(
        std::move(request),
        [done = std::move(done)](State& s, const Answer& a) {
            if (a.response.status == 401) s.Refused(a);
            if (auto error = RoundErrorOf(a)) return done(error, 0);
            std::optional<std::int64_t> score = BoardAnswers::VerifiedScore(a.body);
            if (!score) return done(Garbled("verified round"), 0);
            done(std::nullopt, *score);
        },
        state_);
}

// Needs no player and sends no token, so boards can be read before the sign-in or after a refusal.
// That is why it tests `initialized` where the others test `me`.
void HttpServices::GetBoard(const std::string& board, int limit, BoardDone done) {
    State& s = *state_;
    if (!s.initialized) {  // no address to read it from yet
        s.completions->Post([done = std::move(done)] { done(NotInitialised(), {}); });
        return;
    }
    limit = std::clamp(limit, 1, 1000);
    HttpRequest request{"GET", s.Url(BoardPath(board) + "?limit=" + std::to_string(limit)), {}, ""};
    s.Call(
        std::move(request),
        [done = std::move(done)](State&, const Answer& a) {
            if (auto error = ErrorOf(a)) return done(error, {});
            std::optional<BoardView> view = BoardAnswers::Board(a.body);
            if (!view) return done(Garbled("board"), {});
            done(std::nullopt, std::move(*view));
        },
        state_);
}

void HttpServices::GetBoardAround(const std::string& board, int around, BoardDone done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn(), {}); });
        return;
    }
    // Unlike the limits above, 0 is allowed here; a larger wish such as 80 becomes 50.
    around = std::clamp(around, 0, 50);
    // The address says only "me"; the token in the header tells the server which player that is.
    HttpRequest request{"GET", s.Url(BoardPath(board) + "?around=me&n=" + std::to_string(around)),
                        State::Auth(*s.me), ""};
    s.Call(
        std::move(request),
        [done = std::move(done)](State& s, const Answer& a) {
            s.Refused(a);
            if (auto error = ErrorOf(a)) return done(error, {});
            std::optional<BoardView> view = BoardAnswers::Board(a.body);
            if (!view) return done(Garbled("board"), {});
            done(std::nullopt, std::move(*view));
        },
        state_);
}

// The answer's body is not read: any 2xx counts as success, and a 401 or 403 also ends the
// sign-in.
void HttpServices::SetName(const std::string& name, Done done) {
    State& s = *state_;
    if (!s.me) {
        s.completions->Post([done = std::move(done)] { done(NotSignedIn()); });
        return;
    }
    HttpRequest request{"PUT", s.Url("/players/" + s.me->playerId + "/name"), State::Auth(*s.me),
                        json{{"name", name}}.dump()};
    request.headers.emplace_back("Content-Type", "application/json");
    s.Call(
        std::move(request),
        [done = std::move(done)](State& s, const Answer& a) {
            s.Refused(a);
            done(ErrorOf(a));
        },
        state_);
}

}  // namespace eng::services
