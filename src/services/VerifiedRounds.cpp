/*
 * Keeps two persistent queues, tickets for rounds to come and records of finished rounds, and
 * moves both along whenever the player is signed in. Changes to either list are written to its
 * file, so play can go on offline and across sessions. TopUp and HandIn each allow one request at
 * a time, guarded by a flag, and call themselves again from the answer until there is nothing left
 * to do. Callbacks that use the object hold a weak pointer to alive_, which expires with it.
 */
#include "services/VerifiedRounds.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/Prefs.h"
#include "platform/services/BoardAnswers.h"

using eng::services::BoardAnswers;
using eng::services::RoundTicket;
using eng::services::ServiceError;
using nlohmann::json;

VerifiedRounds::VerifiedRounds(eng::Engine& engine)
    : engine_(engine),
      ticketFile_(engine.OpenStorage(kTicketFile), engine.completions()),
      pendingFile_(engine.OpenStorage(kPendingFile), engine.completions()) {
    // Both lists must be loaded before Release, which hands in from pending_.
    LoadTickets();
    LoadPending();
    Release();  // what a past session left waiting goes as it is
}

// ---- what is kept ----

void VerifiedRounds::LoadTickets() {
    for (const std::string& line : ticketFile_.Read()) {
        // With exceptions turned off, broken JSON gives a discarded value, which is then refused
        // like any other line that is not a ticket.
        const json item = json::parse(line, nullptr, false);
        if (std::optional<RoundTicket> ticket = BoardAnswers::Ticket(item);
            ticket && tickets_.size() < kTicketsKept + 2) {
            tickets_.push_back(*ticket);
        } else {
            eng::Log::Warning(std::string(kTicketFile) + ": a line that is not a ticket dropped");
        }
    }
    DropExpired();
}

void VerifiedRounds::LoadPending() {
    for (const std::string& line : pendingFile_.Read()) {
        const json item = json::parse(line, nullptr, false);
        // The end iterator stands both for a line that is not an object and for a missing key, so
        // one comparison below covers the two.
        const auto ticket = item.is_object() ? item.find("ticket") : item.end();
        const auto record = item.is_object() ? item.find("record") : item.end();
        if (ticket == item.end() || !ticket->is_string() || record == item.end() ||
            !record->is_object() || pending_.size() >= kMostPending) {
            eng::Log::Warning(std::string(kPendingFile) + ": a line that is not a round dropped");
            continue;
        }
        // Loaded as final, since the file does not store that flag and no later record is expected
        // from an ended session.
        pending_.push_back({ticket->get<std::string>(), record->dump(), true});
    }
}

void VerifiedRounds::StoreTickets() {
    std::vector<std::string> lines;
    for (const RoundTicket& ticket : tickets_)
        lines.push_back(BoardAnswers::TicketJson(ticket).dump());
    ticketFile_.Write(std::move(lines));
}

void VerifiedRounds::StorePending() {
    std::vector<std::string> lines;
    for (const Pending& p : pending_) {
        // The record is parsed so that it is written as a nested object and not as a quoted
        // string; LoadPending accepts only an object.
        json record = json::parse(p.record, nullptr, false);
        lines.push_back(json{{"ticket", p.ticket}, {"record", record}}.dump());
    }
    pendingFile_.Write(std::move(lines));
}

std::int64_t VerifiedRounds::NowUnix() const {
    return std::chrono::duration_cast<std::chrono::seconds>(engine_.Now().time_since_epoch())
        .count();
}

std::string VerifiedRounds::Today() const {
    // The first ten characters of the timestamp are its YYYY-MM-DD part.
    return BoardAnswers::Rfc3339(NowUnix()).substr(0, 10);
}

void VerifiedRounds::DropExpired() {
    const std::int64_t now = NowUnix();
    const std::string today = Today();
    const auto gone = std::remove_if(tickets_.begin(), tickets_.end(), [&](const RoundTicket& t) {
        // Days in YYYY-MM-DD form sort as text in calendar order. A ticket that expires exactly
        // now is already gone, while a daily ticket for a later day stays.
        return t.expiresUnix <= now || (t.kind == "daily" && t.day < today);
    });
    if (gone == tickets_.end()) return;
    tickets_.erase(gone, tickets_.end());
    StoreTickets();
}

// ---- tickets ----

std::optional<RoundTicket> VerifiedRounds::TakeTicket(const std::string& kind) {
    // Done first, so the search below cannot hand out an expired ticket.
    DropExpired();
    const std::string today = Today();
    for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
        if (it->kind != kind || (kind == "daily" && it->day != today)) continue;
        // Copied before the erase, which invalidates the iterator.
        RoundTicket taken = *it;
        tickets_.erase(it);
        // The file is rewritten without the ticket, so a later session does not offer it for a
        // second round.
        StoreTickets();
        TopUp();
        return taken;
    }
    return std::nullopt;
}

void VerifiedRounds::DailyTicket(std::function<void(std::optional<RoundTicket>)> done) {
    // `done` runs before this method returns when a ticket is kept or the player is signed out,
    // and otherwise when the server answers. A ticket fetched here goes straight to the caller and
    // is not added to the kept ones.
    if (std::optional<RoundTicket> kept = TakeTicket("daily")) return done(kept);
    if (!engine_.services().IsSignedIn()) return done(std::nullopt);
    engine_.services().RequestTicket(
        "daily", [done = std::move(done)](std::optional<ServiceError> error, RoundTicket ticket) {
            if (error) {
                eng::Log::Info("No daily round ticket: " + error->message);
                return done(std::nullopt);
            }
            done(ticket);
        });
}

void VerifiedRounds::TopUp() {
    // Only normal tickets count towards the five, so a kept daily one does not reduce the stock.
    const auto normal = std::count_if(tickets_.begin(), tickets_.end(),
                                      [](const RoundTicket& t) { return t.kind == "normal"; });
    if (askingTicket_ || normal >= static_cast<long>(kTicketsKept) ||
        !engine_.services().IsSignedIn())
        return;
    askingTicket_ = true;
    engine_.services().RequestTicket(
        "normal", [this, alive = std::weak_ptr<bool>(alive_)](std::optional<ServiceError> error,
                                                              RoundTicket ticket) {
            // alive_ is destroyed with the object, so an expired pointer means `this` must not be
            // used any more.
            if (alive.expired()) return;
            askingTicket_ = false;
            if (error) return;  // offline for now: the next time online tries again
            tickets_.push_back(ticket);
            StoreTickets();
            // Asks for the next one: with three kept, two requests follow one another and the
            // third call stops at five. An error breaks the chain.
            TopUp();
        });
}

// ---- finished rounds ----

void VerifiedRounds::Finished(const std::string& ticket, const std::string& record, bool final) {
    auto same = std::find_if(pending_.begin(), pending_.end(),
                             [&](const Pending& p) { return p.ticket == ticket; });
    // A closed ticket that no longer waits was handed in or dropped, so its late record is
    // ignored. One still waiting falls through and has its record replaced.
    if (same == pending_.end() &&
        std::find(closed_.begin(), closed_.end(), ticket) != closed_.end())
        return;
    // Close changes only closed_, so the iterator into pending_ stays valid.
    if (final) Close(ticket);
    if (same != pending_.end()) {
        same->record = record;
        // Once final, a round stays final, even if a later call passes false.
        same->final = same->final || final;
    } else {
        // At fifty waiting rounds the oldest makes room for the new one.
        if (pending_.size() >= kMostPending) {
            eng::Log::Warning("The oldest round waiting to be handed in is dropped: too many wait");
            pending_.erase(pending_.begin());
        }
        pending_.push_back({ticket, record, final});
    }
    StorePending();
    HandIn();
}

void VerifiedRounds::Release() {
    for (Pending& p : pending_) {
        // Rounds finished as final in this session are closed already, and those loaded from the
        // file are not closed here. Nothing needs storing, because the final flag is not part of
        // the file.
        if (!p.final) Close(p.ticket);
        p.final = true;
    }
    HandIn();
}

void VerifiedRounds::Close(const std::string& ticket) {
    if (std::find(closed_.begin(), closed_.end(), ticket) != closed_.end()) return;
    // Remembers the last fifty tickets at most, so the list stays bounded in a long session.
    if (closed_.size() >= kMostPending) closed_.erase(closed_.begin());
    closed_.push_back(ticket);
}

void VerifiedRounds::Online() {
    // Expired tickets go first, otherwise TopUp would count them as stock and ask for too few.
    DropExpired();
    TopUp();
    HandIn();
    SendName();
}

// The oldest final round, then the next once it is answered.
void VerifiedRounds::HandIn() {
    auto next =
        std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.final; });
    if (handingIn_ || next == pending_.end() || !engine_.services().IsSignedIn()) return;
    handingIn_ = true;
    // Copied because pending_ can change before the answer comes; the answer finds its round again
    // by ticket, not by position.
    const std::string ticket = next->ticket;
    engine_.services().SubmitRound(
        ticket, next->record,
        [this, ticket, alive = std::weak_ptr<bool>(alive_)](std::optional<ServiceError> error,
                                                            std::int64_t score) {
            if (alive.expired()) return;
            handingIn_ = false;
            // Any kind but Other leaves the round in place and clears the flag, so the next call
            // to HandIn tries it again. Other counts as a refusal, and the round is removed below
            // just like a verified one.
            if (error && error->kind != ServiceError::Kind::Other) {  // offline: later
                eng::Log::Info("A finished round waits to be handed in: " + error->message);
                return;
            }
            if (error) {
                eng::Log::Warning("Round refused by the leaderboard: " + error->message);
            } else {
                eng::Log::Info("Round verified by the leaderboard: score " + std::to_string(score));
            }
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [&](const Pending& p) { return p.ticket == ticket; }),
                           pending_.end());
            StorePending();
            // Goes on with the next final round now that this one is off the list.
            HandIn();
        });
}

// ---- the player's name ----

std::string VerifiedRounds::Name() const {
    const std::string kept = engine_.prefs().GetString(kNameKey, "");
    if (BoardAnswers::ValidName(kept)) return kept;
    const std::string player = engine_.services().PlayerId();
    // Without a valid chosen name the default is derived from the player id, or from a fixed text
    // while there is no id yet.
    return BoardAnswers::DefaultName(player.empty() ? "this player" : player);
}

bool VerifiedRounds::NameChosen() const {
    return BoardAnswers::ValidName(engine_.prefs().GetString(kNameKey, ""));
}

bool VerifiedRounds::SetName(const std::string& name) {
    if (!BoardAnswers::ValidName(name)) return false;
    engine_.prefs().SetString(kNameKey, name);
    // Cleared before SendName, which would otherwise take the new name as already sent.
    engine_.prefs().SetInt(kNameSentKey, 0);
    SendName();
    return true;
}

void VerifiedRounds::SendName() {
    eng::Prefs& prefs = engine_.prefs();
    const std::string name = prefs.GetString(kNameKey, "");
    if (!BoardAnswers::ValidName(name) || prefs.GetInt(kNameSentKey, 0, 0, 1) == 1 ||
        !engine_.services().IsSignedIn())
        return;
    engine_.services().SetName(
        name, [this, name, alive = std::weak_ptr<bool>(alive_)](std::optional<ServiceError> error) {
            if (alive.expired()) return;
            if (error) {
                eng::Log::Info("The player's name is not sent yet: " + error->message);
                return;
            }
            // The name may have been changed while the request was under way. Then the mark stays
            // at 0, so that an answer for the old name does not keep the new one from being sent.
            if (engine_.prefs().GetString(kNameKey, "") == name)
                engine_.prefs().SetInt(kNameSentKey, 1);
        });
}
