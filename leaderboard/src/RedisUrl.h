#pragma once
#include <optional>
#include <string>

namespace lb {

// Where a Redis is and how to log in: redis://[USER:PASSWORD@]HOST:PORT[/DB]. The user and
// password may be percent-encoded; an IPv6 host is written in brackets.
struct RedisUrl {
    std::string host;
    int port = 0;
    std::string user;      // empty: the default user (AUTH with the password alone)
    std::string password;  // empty: no AUTH
    int database = 0;

    // Nothing for a text that is not such an address, with the reason in `why` (which never
    // repeats the password).
    static std::optional<RedisUrl> Parse(const std::string& text, std::string& why);
    // The address with the password masked, for messages.
    std::string Redacted() const;
};

}  // namespace lb
