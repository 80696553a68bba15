/*
 * Checks and reads the small inputs of a request: its query, JSON body, bearer token and ticket
 * id, and the size its body may have. The readers that answer a std::string of reasons leave it
 * empty on success, and their output counts only then. Those that answer a string_view give a
 * piece of their argument, whose text must outlive it. No state is kept between calls.
 */
#include "Requests.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Calendar.h"

namespace lb {

namespace {

using nlohmann::json;

// A whole number from `least` to `most`, nothing for anything else.
std::optional<int> Number(std::string_view text, int least, int most) {
    // from_chars takes no '+' and no leading space and reports overflow, so "+5", " 5" and
    // "99999999999" are refused, while "007" is 7.
    int value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() ||
        value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

// The body as a JSON object, or why not.
std::string ReadObject(const std::string& body, json& doc) {
    // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
    doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return "the body is not JSON";
    if (!doc.is_object()) return "the body must be a JSON object";
    return "";
}

}  // namespace

// PUT /v1/ENV/rounds/TICKET carries a record; every other request a few bytes.
std::size_t BodyLimit(std::string_view method, std::string_view target) {
    // Peels the path one part at a time and falls back to the small limit at the first mismatch.
    // "/v1/dev/rounds/t1?x=2" loses its query, "/v1/", "dev/" and "rounds/"; the "t1" left over is
    // not empty and has no '/', so the limit is 262144 bytes.
    if (method != "PUT") return kMaxBodyBytes;
    std::string_view path = target.substr(0, target.find('?'));
    const std::string_view prefix = "/v1/";
    if (path.substr(0, prefix.size()) != prefix) return kMaxBodyBytes;
    path.remove_prefix(prefix.size());
    size_t slash = path.find('/');
    if (slash == 0 || slash == std::string_view::npos) return kMaxBodyBytes;
    path.remove_prefix(slash + 1);
    const std::string_view rounds = "rounds/";
    if (path.substr(0, rounds.size()) != rounds) return kMaxBodyBytes;
    path.remove_prefix(rounds.size());
    if (path.empty() || path.find('/') != std::string_view::npos) return kMaxBodyBytes;
    return kMaxRecordBytes;
}

std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
        // The '=' must come right after the name, so "n" does not match "name=x". A name without
        // '=' is passed over, while "n=" gives an empty value.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::string ReadBoardQuery(std::string_view query, BoardQuery& out) {
    out = {};
    if (auto limit = QueryValue(query, "limit")) {
        auto value = Number(*limit, 1, 1000);
        if (!value) return "limit must be a whole number from 1 to 1000";
        out.limit = *value;
    }
    if (auto around = QueryValue(query, "around")) {
        if (*around != "me") return "around takes only me";
        out.around = 5;
        // `n` counts only beside around=me and is ignored without it. n=0 is a set value, distinct
        // from no `around` at all.
        if (auto n = QueryValue(query, "n")) {
            out.around = Number(*n, 0, 50);
            if (!out.around) return "n must be a whole number from 0 to 50";
        }
    }
    if (auto date = QueryValue(query, "date")) {
        out.day = ParseDay(*date);
        if (!out.day) return "date must be a day written YYYY-MM-DD";
    }
    if (auto week = QueryValue(query, "week")) {
        out.week = ParseWeek(*week);
        if (!out.week) return "week must be an ISO week written YYYY-Www";
    }
    if (out.day && out.week) return "a query names a date or a week, not both";
    return "";
}

std::string ReadTicketKind(const std::string& body, bool& daily) {
    daily = false;
    if (body.empty()) return "";
    json doc;
    if (std::string why = ReadObject(body, doc); !why.empty()) return why;
    auto kind = doc.find("kind");
    if (kind == doc.end()) return "";
    // A kind that is not a string, such as 1 or null, equals neither text and is refused.
    if (*kind == "daily") {
        daily = true;
    } else if (*kind != "normal") {
        return "kind must be normal or daily";
    }
    return "";
}

bool ValidDisplayName(std::string_view name) {
    // The size is tested first, as front() and back() need a text that is not empty.
    if (name.size() < 3 || name.size() > 16 || name.front() == ' ' || name.back() == ' ') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '_';
    });
}

std::string ReadDisplayName(const std::string& body, std::string& name) {
    json doc;
    if (std::string why = ReadObject(body, doc); !why.empty()) return why;
    auto it = doc.find("name");
    if (it == doc.end() || !it->is_string()) return "the body needs a name";
    const std::string& text = it->get_ref<const std::string&>();
    if (!ValidDisplayName(text)) {
        return "a name is 3 to 16 letters, digits, spaces, - or _, with no space at either end";
    }
    // `text` refers into `doc`, so it is copied out before `doc` ends.
    name = text;
    return "";
}

std::string DefaultName(std::string_view playerId) {
    std::uint32_t hash = 2166136261u;
    for (char c : playerId) {
        // Without the cast a byte above 127 could be sign-extended and flip the upper bits of the
        // hash. The product wraps at 32 bits, as FNV-1a requires.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char text[16];
    // An empty id leaves the starting value, and 2166136261 % 10000 = 6261 gives "Player 6261".
    // The text has 11 characters, so it fits the buffer. Different ids may share a name.
    std::snprintf(text, sizeof text, "Player %04u", static_cast<unsigned>(hash % 10000));
    return text;
}

namespace {

// True for an empty text, so callers have to check the size as well.
bool LowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<std::string_view> BearerToken(std::string_view authorization) {
    const std::string_view prefix = "Bearer ";
    if (authorization.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view token = authorization.substr(prefix.size());
    if (token.size() != 64 || !LowerHex(token)) return std::nullopt;
    return token;
}

bool ValidTicketId(std::string_view id) {
    return id.size() == 33 && id[0] == 't' && LowerHex(id.substr(1));
}

}  // namespace lb
