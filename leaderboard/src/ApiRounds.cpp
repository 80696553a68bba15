// Rounds and the boards players see: tickets, verified rounds, daily, weekly and best with
// their archives and neighbourhoods, and names.
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp needs std::exchange

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Api.h"
#include "Credentials.h"
#include "Verify.h"

namespace lb {

namespace {

using nlohmann::json;

// A daily round may be sent until 01:00 of the next UTC day.
constexpr std::int64_t kDailyGraceMs = 3600 * 1000;
constexpr int kDropEveryMs = 60 * 1000;
// Records waiting for a check or being checked, past which a round is asked to come again.
constexpr int kMostChecking = 64;

HttpResponse Json(int status, const json& body) {
    return MakeResponse(status, body.dump());
}

// An empty name means the player has set none; the default made from the id is shown, so clients
// get a name to display in either case.
json NamedJson(const Entry& e) {
    return {{"playerId", e.playerId},
            {"name", e.name.empty() ? DefaultName(e.playerId) : e.name},
            {"score", e.score},
            {"rank", e.rank}};
}

// Starting from an array makes an empty board come out as [] where a default json value would be
// null.
json EntriesJson(const std::vector<Entry>& entries) {
    json list = json::array();
    for (const Entry& e : entries) list.push_back(NamedJson(e));
    return list;
}

// Pairs the key a board is stored under with the time it may be dropped; a drop time of 0 stands
// for a board that is kept for good, as PeriodOf reads it.
std::vector<Period> ToPeriods(const std::vector<BoardPeriod>& boards, int archiveDays) {
    std::vector<Period> periods;
    for (const BoardPeriod& b : boards) periods.push_back({b.Key(), b.DropAtMs(archiveDays)});
    return periods;
}

// One of the records being checked, counted while it is.
class Checking {
  public:
    // The constructor does not add to the count: the caller has already done so with fetch_add,
    // and this object only promises to take it back. Making one without that step would let the
    // count drift below the truth.
    explicit Checking(std::atomic<int>& count) : count_(count) {}
    ~Checking() { count_.fetch_sub(1); }
    Checking(const Checking&) = delete;
    Checking& operator=(const Checking&) = delete;

  private:
    std::atomic<int>& count_;
};

// The check as the pool runs it (made outside the coroutine that waits for it).
auto CheckOf(std::string_view record, RoundTerms terms) {
    // The record is a view and not a copy, so the request body must stay alive until the pool is
    // done; SubmitRound waits for the result, which keeps it so. The terms are copied.
    return [record, terms] { return VerifyRound(record, terms); };
}

// Dropping old periods runs beside the request that started it; a failure is logged.
asio::awaitable<void> DropQuietly(Store& store, Log& log, std::string environment,
                                  std::int64_t nowMs) {
    // It is started detached, with nobody to receive an exception, so one not caught here would
    // vanish without a trace in the log. The environment is taken by value because the request may
    // end first.
    try {
        co_await store.DropExpired(std::move(environment), nowMs);
    } catch (const std::exception& e) {
        log.StoreFailure(e.what());
    }
}

}  // namespace

asio::awaitable<std::optional<std::string>> Api::Bearer(const HttpRequest& request,
                                                        const std::string& environment) {
    auto token = BearerToken(request.authorization);
    if (!token) co_return std::nullopt;
    // The token is hashed before the lookup, so the store is asked by hash and the plain token
    // does not leave the server.
    co_return co_await store_.PlayerOfToken(environment, credentials::Hash(std::string(*token)));
}

// Made once for all servers on a store (the first proposal kept wins), unless given.
asio::awaitable<std::string> Api::DailySecret() {
    {
        // The lock is let go before the store is asked: a coroutine may resume on another thread,
        // and a std::mutex has to be unlocked by the thread that locked it. Two first requests may
        // both ask, and both receive the value that was kept.
        std::lock_guard lock(secretMutex_);
        if (!dailySecret_.empty()) co_return dailySecret_;
    }
    std::string kept = co_await store_.SharedValue("daily-secret", credentials::NewToken());
    std::lock_guard lock(secretMutex_);
    dailySecret_ = kept;
    co_return kept;
}

asio::awaitable<void> Api::DropExpiredSoon(const std::string& environment) {
    const std::int64_t now = clock_.NowMs();
    {
        std::lock_guard lock(dropsMutex_);
        auto [last, added] = lastDrop_.try_emplace(environment, now);
        // The first request for an environment adds its entry and goes on. After a drop started at
        // 0 ms, a call at 59999 returns here and one at 60000 starts the next.
        if (!added && now - last->second < kDropEveryMs) co_return;
        // Noted before the work starts, so requests arriving together start one drop between them;
        // a drop that fails is also not tried again within the minute.
        last->second = now;
    }
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, DropQuietly(store_, log_, environment, now), asio::detached);
}

asio::awaitable<HttpResponse> Api::NewTicket(const HttpRequest& request, const Scope& scope) {
    bool daily = false;
    if (std::string why = ReadTicketKind(request.body, daily); !why.empty()) {
        co_return Refusal(400, why);
    }
    auto player = co_await Bearer(request, scope.environment);
    if (!player) co_return Unauthorized(request);
    if (!tickets_.Allow(scope.environment + "/" + *player)) {
        // The wait is the average time between two tickets, rounded up to whole seconds: 30 an
        // hour give 120, 7 an hour give 515. Settings below 1 count as 1, which avoids a division
        // by zero and caps the wait at an hour.
        const auto wait = std::to_string(
            static_cast<int>(std::ceil(3600 / std::max(settings_.ticketsPerHour, 1.0))));
        co_return TooMany("tickets", wait.c_str(), "too many round tickets for this player");
    }
    const std::int64_t now = clock_.NowMs();
    // Filled by position; the zeros and the empty day are set below as the kind of round needs.
    Ticket t{credentials::NewTicketId(), *player, 0, daily, "", 0, now, 0, false};
    if (daily) {
        const std::int64_t today = DayOf(now);
        t.day = DayText(today);
        // Nothing about the player goes into the daily seed, so players of one environment get the
        // same round on the same day.
        t.seed = credentials::DailySeed(co_await DailySecret(), scope.environment, t.day);
        t.rotations = settings_.dailyRotations;
        // The end depends on the day and not on when the ticket was taken: on day 20000, tickets
        // from 00:05 and from 23:50 both end at 01:00 of day 20001.
        t.expiresMs = (today + 1) * kMsPerDay + kDailyGraceMs;
    } else {
        t.seed = credentials::RandomSeed();
        t.expiresMs = now + settings_.ticketDays * kMsPerDay;
    }
    // Kept a day past its expiry, so that a late round is told it is late.
    co_await store_.SaveTicket(scope.environment, t, t.expiresMs - now + kMsPerDay);
    co_await DropExpiredSoon(scope.environment);
    // The seed is sent as text because a client that reads JSON numbers as doubles, as JavaScript
    // does, would lose digits above 2^53.
    json body = {{"ticket", t.id},
                 {"seed", std::to_string(t.seed)},
                 {"kind", daily ? "daily" : "normal"},
                 {"issued", TimeText(t.issuedMs)},
                 {"expires", TimeText(t.expiresMs)}};
    if (daily) {
        body["day"] = t.day;
        body["rotations"] = t.rotations;
    }
    co_return Json(201, body);
}

// A daily round counts on its day and that day's week; a normal one on the week it is sent.
std::vector<Period> Api::PeriodsFor(const Ticket& ticket, std::int64_t nowMs) const {
    std::vector<BoardPeriod> boards;
    // A daily ticket of day 20000 sent at 00:30 of day 20001 still counts on day 20000 and its
    // week. The current day is used if the ticket's day cannot be read.
    const std::int64_t day =
        ticket.daily ? ParseDay(ticket.day).value_or(DayOf(nowMs)) : DayOf(nowMs);
    if (ticket.daily) boards.push_back(DailyPeriod(day));
    boards.push_back(WeeklyPeriod(day));
    boards.push_back(BestPeriod());
    return ToPeriods(boards, settings_.archiveDays);
}

// The ticket is used before the record is read: a refused round is never tried again.
asio::awaitable<HttpResponse> Api::SubmitRound(const HttpRequest& request, const Scope& scope) {
    // An id of the wrong form gets the same answer as one the store does not know, without a store
    // call. The checks down to the expiry only read, so a refusal there leaves the ticket unused.
    if (!ValidTicketId(scope.ticket)) co_return Refusal(404, "unknown ticket");
    auto player = co_await Bearer(request, scope.environment);
    if (!player) co_return Unauthorized(request);
    auto ticket = co_await store_.ReadTicket(scope.environment, scope.ticket);
    if (!ticket) co_return Refusal(404, "unknown ticket");
    if (ticket->playerId != *player) co_return Refusal(403, "the ticket is another player's");
    if (ticket->used) co_return Refusal(409, "the ticket is used");
    // Read once and used for the expiry, the periods and the booking, so a round sent just before
    // midnight does not change its boards while it waits for a check.
    const std::int64_t now = clock_.NowMs();
    if (now >= ticket->expiresMs) co_return Refusal(410, "the ticket has expired");
    // Turned away before the ticket is used, so that the round can come again.
    if (checking_.fetch_add(1) >= kMostChecking) {
        // fetch_add answers the count before this request: 63 lets it in as the 64th, 64 turns it
        // away. Checking does not exist yet on this path, so the count is taken back by hand.
        checking_.fetch_sub(1);
        HttpResponse busy = Refusal(503, "too many rounds are being checked");
        busy.headers.emplace_back("Retry-After", "1");
        co_return busy;
    }
    // From here the count is given back on any way out, exceptions included. It is held until the
    // function ends, so booking the score counts as well as the check.
    Checking counted(checking_);
    // The used flag read above may be out of date: when the same round is sent twice at once, both
    // can pass that test, and this call decides which of them goes on.
    if (!co_await store_.UseTicket(scope.environment, scope.ticket)) {
        co_return Refusal(409, "the ticket is used");
    }
    const RoundTerms terms{ticket->seed, ticket->daily, ticket->rotations,
                           settings_.maxStartRotations};
    // The check runs on the checker pool while this coroutine is suspended, so a long record does
    // not hold up the other requests on the event loop.
    const Verdict verdict = co_await RunOn(checkers_, CheckOf(request.body, terms));
    if (!verdict.ok()) {
        log_.Info("round_refused", {{"player", *player}, {"why", verdict.refusal}});
        co_return Refusal(422, verdict.refusal);
    }
    std::vector<Period> periods = PeriodsFor(*ticket, now);
    std::vector<Standing> standings =
        co_await store_.Book(scope.environment, *player, verdict.score, periods, now);
    json boards = json::object();
    for (size_t i = 0; i < periods.size() && i < standings.size(); ++i) {
        // The board's name is the key up to the colon, so a key starting "daily:" gives "daily".
        // Without a colon find answers npos and the whole key is taken.
        const std::string board = periods[i].key.substr(0, periods[i].key.find(':'));
        boards[board] = {{"rank", standings[i].rank ? json(*standings[i].rank) : json(nullptr)},
                         {"score", standings[i].best}};
    }
    co_await DropExpiredSoon(scope.environment);
    co_return Json(200, {{"ticket", scope.ticket},
                         {"score", verdict.score},
                         {"moves", verdict.moves},
                         {"boards", boards}});
}

// The query is filled in even for a refused period, while refused is written only when nothing is
// returned; callers must look at the result before using either.
std::optional<BoardPeriod> Api::PeriodOf(const HttpRequest& request, const Scope& scope,
                                         BoardQuery& query, HttpResponse& refused) const {
    if (std::string why = ReadBoardQuery(request.query, query); !why.empty()) {
        refused = Refusal(400, why);
        return std::nullopt;
    }
    const std::int64_t now = clock_.NowMs();
    const std::int64_t today = DayOf(now);
    BoardPeriod period;
    // A week asked of the daily board fits no branch and falls to the refusal at the end, as does
    // a date on the weekly board or either one on the best board.
    if (scope.board == "daily" && !query.week) {
        period = DailyPeriod(query.day.value_or(today));
    } else if (scope.board == "weekly" && !query.day) {
        period = WeeklyPeriod(query.week.value_or(today));
    } else if (scope.board == "best" && !query.day && !query.week) {
        period = BestPeriod();
    } else {
        refused = Refusal(400, "date is for the daily board, week for the weekly board");
        return std::nullopt;
    }
    const std::int64_t dropAt = period.DropAtMs(settings_.archiveDays);
    // Judged by the clock and not by what the store still holds, so an expired board is gone for
    // readers from its drop time on, even if the dropping has not run yet.
    if (period.startMs > now || (dropAt != 0 && dropAt <= now)) {
        refused = Refusal(404, "no board is kept for that period");
        return std::nullopt;
    }
    return period;
}

asio::awaitable<HttpResponse> Api::GetBoard(const HttpRequest& request, const Scope& scope) {
    BoardQuery query;
    HttpResponse refused;
    auto period = PeriodOf(request, scope, query, refused);
    if (!period) co_return refused;
    // The plain list is open to read. Only a request for the neighbourhood needs a token, because
    // the token tells whose place to centre on.
    if (!query.around) {
        TopRead read = co_await store_.ReadBoard(scope.environment, period->Key(), query.limit);
        co_return Json(200, {{"entries", EntriesJson(read.entries)},
                             {"count", read.count},
                             {"period", period->period}});
    }
    auto player = co_await Bearer(request, scope.environment);
    if (!player) co_return Unauthorized(request);
    AroundRead read =
        co_await store_.ReadAround(scope.environment, period->Key(), *player, *query.around);
    co_return Json(200, {{"entries", EntriesJson(read.entries)},
                         {"me", read.me ? NamedJson(*read.me) : json(nullptr)},
                         {"count", read.count},
                         {"period", period->period}});
}

// The path names the player here, so the token is compared with that player's stored hash, where
// GetBoard looks the player up by token.
asio::awaitable<HttpResponse> Api::GetBoardEntry(const HttpRequest& request, const Scope& scope) {
    BoardQuery query;
    HttpResponse refused;
    auto period = PeriodOf(request, scope, query, refused);
    if (!period) co_return refused;
    auto stored = co_await store_.TokenHash(scope.environment, scope.player);
    if (!TokenMatches(request, stored)) co_return Unauthorized(request);
    // A neighbourhood of 0 is asked for because only the player's own entry, the count and the
    // period go into the answer.
    AroundRead read = co_await store_.ReadAround(scope.environment, period->Key(), scope.player, 0);
    co_return Json(200, {{"entry", read.me ? NamedJson(*read.me) : json(nullptr)},
                         {"count", read.count},
                         {"period", period->period}});
}

asio::awaitable<HttpResponse> Api::SetName(const HttpRequest& request, const Scope& scope) {
    std::string name;
    if (std::string why = ReadDisplayName(request.body, name); !why.empty()) {
        co_return Refusal(400, why);
    }
    auto stored = co_await store_.TokenHash(scope.environment, scope.player);
    if (!TokenMatches(request, stored)) co_return Unauthorized(request);
    // Charged after the token check, so requests with a wrong token cannot use up the player's
    // budget, which score writes draw on too.
    if (!writesByPlayer_.Allow(scope.environment + "/" + scope.player)) {
        co_return TooMany("player_writes", "1", "too many writes for this player");
    }
    co_await store_.SetName(scope.environment, scope.player, name);
    co_return Json(200, {{"playerId", scope.player}, {"name", name}});
}

}  // namespace lb
