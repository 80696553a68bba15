/*
 * Turns a Redis address into its parts, and those parts back into a text fit for messages. Parse
 * cuts off the login, then the database, and leaves HOST:PORT to ParseAuthority. The user and
 * password are decoded after the cuts, so an escaped ':' or '@' in them cannot move one. A refused
 * text yields nothing, with a reason that quotes none of it.
 */
#include "RedisUrl.h"

#include <charconv>

namespace lb {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two more characters: in "a%4" i is 1 and the size 3, so the text is refused
        // before text[i + 2] is read.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The whole text must be the number: from_chars stops at the first other character, so "63x"
// leaves `end` short. `out` may be written even when the range then refuses it.
bool ParseInt(const std::string& text, int& out, int least, int most) {
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && failure == std::errc() && end == text.data() + text.size() &&
           out >= least && out <= most;
}

// HOST:PORT with an IPv6 host in brackets.
bool ParseAuthority(const std::string& text, RedisUrl& url) {
    // The last colon, since an IPv6 host has its own: "[::1]:6379" gives "[::1]" and "6379".
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        host = host.substr(1, host.size() - 2);
    }
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == ':';
        if (!ok) return false;
    }
    url.host = host;
    return ParseInt(text.substr(colon + 1), url.port, 1, 65535);
}

}  // namespace

std::optional<RedisUrl> RedisUrl::Parse(const std::string& text, std::string& why) {
    const std::string scheme = "redis://";
    why = "--store needs redis://[USER:PASSWORD@]HOST:PORT[/DB]";
    if (text.rfind(scheme, 0) != 0 || text.size() > 2048) return std::nullopt;
    std::string rest = text.substr(scheme.size());
    RedisUrl url;
    // The last '@' ends the login and the first ':' in it ends the user, so a password may hold
    // both unescaped: "u:a@b:c@h:6379" has the password "a@b:c".
    size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        size_t colon = userinfo.find(':');
        if (colon == std::string::npos) {
            why += " (a password is written :PASSWORD@)";
            return std::nullopt;
        }
        auto user = PercentDecoded(userinfo.substr(0, colon));
        auto password = PercentDecoded(userinfo.substr(colon + 1));
        if (!user || !password) {
            why += " (a bad %-escape in the user or password)";
            return std::nullopt;
        }
        url.user = *user;
        url.password = *password;
    }
    size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        std::string db = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        // A bare '/' at the end keeps database 0.
        if (!db.empty() && !ParseInt(db, url.database, 0, 1 << 20)) {
            why += " (the database is a number)";
            return std::nullopt;
        }
    }
    // The text itself is never repeated: it may hold a password.
    if (!ParseAuthority(rest, url)) return std::nullopt;
    why.clear();
    return url;
}

std::string RedisUrl::Redacted() const {
    std::string text = "redis://";
    if (!user.empty() || !password.empty()) text += user + ":***@";
    // The host is stored without its brackets; unless they are put back, the colons of an IPv6
    // host run into the port's.
    bool v6 = host.find(':') != std::string::npos;
    text += (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    if (database != 0) text += "/" + std::to_string(database);
    return text;
}

}  // namespace lb
