/*
 * Checks JSON from the leaderboard server field by field and turns it into tickets, scores and
 * boards, or into nothing when a required field is missing, mistyped or out of range. Ticket,
 * VerifiedScore and Board read through Text and Whole, which rest on Field, so a body of the wrong
 * shape gives an empty result. Times go through UnixTime and Rfc3339, which share one pair of
 * calendar conversions. A ticket written by TicketJson has the field names and text forms that
 * Ticket reads back. No state is kept between calls.
 */
#include "platform/services/BoardAnswers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace eng::services {

namespace {

using nlohmann::json;

// The pointer leads into `object` itself, so it must not outlive it; null means either no such key
// or not an object.
const json* Field(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// `most` counts bytes, not characters. The length is read by reference, so an overlong text is
// refused before it is copied.
std::optional<std::string> Text(const json& object, const char* name, std::size_t most) {
    const json* v = Field(object, name);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().size() > most)
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::int64_t> Whole(const json& object, const char* name, std::int64_t lo,
                                  std::int64_t hi) {
    const json* v = Field(object, name);
    if (!v || !v->is_number_integer()) return std::nullopt;
    // A number above INT64_MAX would turn negative in the signed read below, so unsigned ones are
    // compared first. This needs `hi` to be zero or more, since the cast would make a negative one
    // huge.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
        return std::nullopt;
    const std::int64_t n = v->get<std::int64_t>();
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

bool IdLike(std::string_view id) {
    // The cast matters: isalnum is undefined for a negative char other than EOF.
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::optional<std::uint64_t> Seed(const std::string& text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. UINT64_MAX ends in 5: with v =
        // 1844674407370955161 a last digit 5 passes, while 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Looks at the shape only, ten bytes as "YYYY-MM-DD"; the ranges of month and day are left to
// UnixTime.
bool DayLike(std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (day[i] < '0' || day[i] > '9') return false;
    }
    return true;
}

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so a leap day falls at the very end and needs no special case.
    // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The civil date of a day counted from 1970-01-01.
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term serves the final day of an
    // era: for doe 146096 it gives 145999 / 365 = 399, where 146000 would give a year 400 that the
    // era does not have.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, which belong to the
    // next civil year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// Id, score and rank are required, but a missing or invalid name only falls back to the default
// one, so it never costs the row.
std::optional<BoardRow> Row(const json& item) {
    const auto id = Text(item, "playerId", 64);
    const auto score = Whole(item, "score", 0, std::int64_t{1} << 53);
    const auto rank = Whole(item, "rank", 1, std::int64_t{1} << 53);
    if (!id || !IdLike(*id) || !score || !rank) return std::nullopt;
    const auto name = Text(item, "name", 64);
    return BoardRow{*id,
                    name && BoardAnswers::ValidName(*name) ? *name : BoardAnswers::DefaultName(*id),
                    *score, *rank};
}

}  // namespace

std::optional<std::int64_t> BoardAnswers::UnixTime(std::string_view t) {
    // The length is tested first, as the fixed positions below need at least the 20 bytes of a
    // time without a fraction.
    if (t.size() < 20 || t.size() > 40 || t.back() != 'Z' || !DayLike(t.substr(0, 10)) ||
        t[10] != 'T' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t digits) {
        int v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            // The -1 for a non-digit fails the range checks below; the year's digits have already
            // been checked by DayLike.
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    // What stands between the seconds and the 'Z': empty, or a dot with at least one digit. The
    // fraction is checked, then dropped.
    const std::string_view rest = t.substr(19, t.size() - 20);
    if (!rest.empty() &&
        (rest[0] != '.' || rest.size() < 2 ||
         !std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string BoardAnswers::Rfc3339(std::int64_t unixSeconds) {
    // Rounds down for times before 1970 too, so the seconds left over stay within 0 to 86399: -1
    // gives day -1 and second 86399, that is 1969-12-31T23:59:59Z.
    const std::int64_t days =
        unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
    const std::int64_t seconds = unixSeconds - days * 86400;
    std::int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(y),
                  m, d, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

json BoardAnswers::TicketJson(const RoundTicket& ticket) {
    // The seed goes out as decimal text because Ticket reads it with Text, which refuses a JSON
    // number.
    json out = {{"ticket", ticket.id},
                {"seed", std::to_string(ticket.seed)},
                {"kind", ticket.kind},
                {"expires", Rfc3339(ticket.expiresUnix)}};
    if (ticket.kind == "daily") {
        out["day"] = ticket.day;
        out["rotations"] = ticket.rotations.value_or(0);
    }
    return out;
}

bool BoardAnswers::TicketIdLike(std::string_view id) {
    return IdLike(id);
}

bool BoardAnswers::ValidName(std::string_view name) {
    return FaultOf(name) == NameFault::None;
}

// The order of the checks decides what is reported: "a!" is a fault of characters, not of length.
// The length check also ensures that front() and back() are not called on an empty name.
BoardAnswers::NameFault BoardAnswers::FaultOf(std::string_view name) {
    const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 128 up are refused whatever the locale's isalnum says of them.
        return (u < 128 && std::isalnum(u)) || c == ' ' || c == '-' || c == '_';
    });
    if (!allowed) return NameFault::Characters;
    if (name.size() < 3 || name.size() > 16) return NameFault::Length;
    if (name.front() == ' ' || name.back() == ' ') return NameFault::EdgeSpace;
    return NameFault::None;
}

std::string BoardAnswers::DefaultName(std::string_view playerId) {
    // FNV-1a of the id, four digits: the number the leaderboard server lists the player by.
    std::uint32_t h = 2166136261u;
    // Relies on unsigned 32-bit wrap-around; a wider type would give other numbers.
    for (char c : playerId) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    const std::string digits = std::to_string(h % 10000);
    // The remainder has at most four digits, so the padding count cannot go below zero: 42 becomes
    // "Player 0042".
    return "Player " + std::string(4 - digits.size(), '0') + digits;
}

// The expiry is parsed but not compared with the clock, so a ticket already expired still comes
// back. `day` and `rotations` are required for a daily ticket and ignored for a normal one.
std::optional<RoundTicket> BoardAnswers::Ticket(const json& body) {
    RoundTicket ticket;
    const auto id = Text(body, "ticket", 64);
    const auto seed = Text(body, "seed", 20);
    const auto kind = Text(body, "kind", 8);
    const auto expires = Text(body, "expires", 40);
    if (!id || !IdLike(*id) || !seed || !kind || !expires) return std::nullopt;
    const auto s = Seed(*seed);
    const auto until = UnixTime(*expires);
    if (!s || !until || (*kind != "normal" && *kind != "daily")) return std::nullopt;
    ticket.id = *id;
    ticket.seed = *s;
    ticket.kind = *kind;
    ticket.expiresUnix = *until;
    if (ticket.kind == "daily") {
        const auto day = Text(body, "day", 10);
        const auto rotations = Whole(body, "rotations", 0, 1000);
        if (!day || !DayLike(*day) || !rotations) return std::nullopt;
        ticket.day = *day;
        ticket.rotations = static_cast<int>(*rotations);
    }
    return ticket;
}

// Zero is a valid score, so callers must test for an empty result, not for 0.
std::optional<std::int64_t> BoardAnswers::VerifiedScore(const json& body) {
    return Whole(body, "score", 0, std::int64_t{1} << 53);
}

std::optional<BoardView> BoardAnswers::Board(const json& body) {
    const json* entries = Field(body, "entries");
    const auto count = Whole(body, "count", 0, std::int64_t{1} << 53);
    // `count` is taken as the server states it and is not compared with the number of rows.
    if (!entries || !entries->is_array() || entries->size() > kMostRows || !count)
        return std::nullopt;
    BoardView view;
    view.count = *count;
    view.period = Text(body, "period", 16).value_or("");
    for (const json& item : *entries) {
        std::optional<BoardRow> row = Row(item);
        // One bad row refuses the whole board, so no caller gets a list with silent gaps.
        if (!row) return std::nullopt;
        view.rows.push_back(std::move(*row));
    }
    // A missing or null "me" leaves `view.me` empty; one that is present but malformed refuses the
    // board.
    if (const json* me = Field(body, "me"); me && !me->is_null()) {
        view.me = Row(*me);
        if (!view.me) return std::nullopt;
    }
    return view;
}

}  // namespace eng::services
