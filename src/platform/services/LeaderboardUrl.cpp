/*
 * Checks a server address given as text and brings it into the form that request paths are
 * appended to. Parse splits it into scheme, host, port and path, tests each part, and joins them
 * again without slashes at the end. On a refusal `why` holds a message for the user; on success it
 * is left untouched.
 */
#include "platform/services/LeaderboardUrl.h"

#include <cctype>
#include <charconv>

namespace eng::services {

namespace {

bool ValidHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '[') {  // an IPv6 literal
        // Four characters is the shortest form, "[::]".
        if (host.back() != ']' || host.size() < 4) return false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' &&
                host[i] != '.')
                return false;
        }
        return true;
    }
    for (char c : host) {
        // A colon is not allowed here, so "a:b:80" fails: only the last colon is taken off with
        // the port.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    }
    return host.front() != '.' && host.front() != '-';
}

// An empty path passes. A query, a fragment or a percent sign does not, and two dots in a row are
// refused even inside a name.
bool ValidPath(const std::string& path) {
    for (char c : path) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' ||
                  c == '.' || c == '~';
        if (!ok) return false;
    }
    return path.find("..") == std::string::npos;
}

}  // namespace

std::optional<LeaderboardUrl> LeaderboardUrl::Parse(const std::string& text, std::string& why) {
    size_t schemeEnd = text.find("://");
    std::string scheme = schemeEnd == std::string::npos ? "" : text.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        why = "the address must start with http:// or https://, not '" + text + "'";
        return std::nullopt;
    }
    std::string rest = text.substr(schemeEnd + 3);
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    // HttpServices adds "/v1/" itself, so "/boards//" is cut to "/boards" and a lone "/" to
    // nothing.
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    size_t colon = authority.rfind(':');
    // In "[::1]" the last colon lies inside the brackets and a "]" follows it, so there is no
    // port. In "[::1]:8080" none follows, and 8080 is the port.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        std::string port = authority.substr(colon + 1);
        int number = 0;
        auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), number);
        // from_chars stops at the first character that is no digit, so "80x" is caught by
        // comparing the end. An empty port, as in "host:", is refused too.
        if (port.empty() || failure != std::errc() || end != port.data() + port.size() ||
            number < 1 || number > 65535) {
            why = "the port must be a number from 1 to 65535 in '" + text + "'";
            return std::nullopt;
        }
        authority.resize(colon);
    }
    if (!ValidHost(authority)) {
        why = "the address needs a host name or an IP address in '" + text + "'";
        return std::nullopt;
    }
    if (!ValidPath(path)) {
        why = "the address may carry a plain path only, not '" + path + "'";
        return std::nullopt;
    }
    // Built from the original text because `authority` has lost its port by now:
    // "host:8080/boards/" keeps its 8080.
    std::string base = text.substr(0, schemeEnd + 3) + rest.substr(0, slash) + path;
    return LeaderboardUrl{base};
}

}  // namespace eng::services
