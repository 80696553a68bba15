// What the server reads from outside before any request is served: its configuration, the
// store's address, proxies' forwarded addresses, and the routes.
#include <gtest/gtest.h>

#include <map>

#include "JsonText.h"
#include "Network.h"
#include "RedisUrl.h"
#include "Router.h"
#include "Settings.h"

namespace {

// Runs the server's text parsers in-process on tables of accepted and refused input, with no
// server or store started. ParseSettings answers with an empty string or the reason for a refusal,
// while the address parsers return an optional. Reasons are matched by a fragment, and some checks
// make sure that a secret does not show up in them. The last two tests cover route matching and
// the hand-written JSON of a leaderboard entry.
TEST(ServerSettings, TheCommandLineIsCheckedWhereItEnters) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {{"--listen", "0.0.0.0:9000", "--store", "redis://db:6379"}, ""},
        {{"--environments", "dev,staging", "--leaderboards", "scores,monthly"}, ""},
        {{"--leaderboards", "scores,weekly"}, "verified rounds"},
        {{"--now", "2026-12-25T23:59:30Z", "--archive-days", "3", "--ticket-days", "2"}, ""},
        {{"--now", "2026-12-25T23:59:30.250+01:00"}, ""},
        {{"--now", "2026-02-30T00:00:00Z"}, "--now"},
        {{"--now", "2026-12-25 23:59:30"}, "--now"},
        {{"--now", "yesterday"}, "--now"},
        {{"--archive-days", "0"}, "--archive-days"},
        {{"--ticket-days", "366"}, "--ticket-days"},
        {{"--daily-rotations", "-1"}, "--daily-rotations"},
        {{"--daily-secret", "0123456789abcdef"}, ""},
        {{"--daily-secret", "too short"}, "--daily-secret"},
        {{"admin", "hide", "p1", "--store", "sqlite:x.db"}, ""},
        {{"admin", "--store", "sqlite:x.db", "remove", "p1"}, ""},
        {{"admin", "hide"}, "admin needs"},
        {{"admin", "ban", "p1"}, "admin needs"},
        {{"admin", "hide", "p1", "p2"}, "admin needs"},
        {{"admin", "hide", "a.b"}, "not a player id"},
        {{"--trusted-proxy", "10.0.0.0/8", "--trusted-proxy", "::1"}, ""},
        {{"backup", "/tmp/copy.db", "--store", "sqlite:x.db"}, ""},
        {{"--listen", "9000"}, "--listen"},
        {{"--listen", "host:70000"}, "--listen"},
        {{"--listen", ":80"}, "--listen"},
        {{"--listen"}, "needs a value"},
        {{"--store", ""}, "--store"},
        {{"--threads", "0"}, "--threads"},
        {{"--threads", "-3"}, "--threads"},
        {{"--drain-seconds", "x"}, "--drain-seconds"},
        {{"--store-timeout-ms", "10"}, "--store-timeout-ms"},
        {{"--environments", "dev,Prod"}, "--environments"},
        {{"--environments", "a:b"}, "--environments"},
        {{"--leaderboards", ""}, "--leaderboards"},
        {{"--writes-per-second", "x"}, "--writes-per-second"},
        {{"--trusted-proxy", "10.0.0.0/33"}, "--trusted-proxy"},
        {{"--trusted-proxy", "proxy.example"}, "--trusted-proxy"},
        {{"--cors-origin", "a\nb"}, "--cors-origin"},
        {{"backup"}, "backup needs a FILE"},
        {{"--bogus"}, "unknown option"},
    };
    // Each row gets fresh settings, so a value left by one row can't decide the next. Every row
    // needs at least one argument, since the failure messages print args[0].
    for (const auto& c : cases) {
        lb::Settings s;
        std::string why = lb::ParseSettings(c.args, s);
        if (c.refusal.empty()) {
            EXPECT_EQ(why, "") << c.args[0];
        } else {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.args[0] << ": " << why;
        }
    }
    lb::Settings s;
    // The line break is part of the search because the option's own name ends in "secret" and may
    // appear in the message; only the refused value has a break right after that word.
    EXPECT_EQ(lb::ParseSettings({"--daily-secret", "a secret\nwith a line"}, s).find("secret\n"),
              std::string::npos)
        << "a refused secret is never repeated";
    // The same settings object serves the calls from here on, so each group of checks looks only
    // at fields its own call has just set.
    lb::ParseSettings({"admin", "unhide", "p-7_x"}, s);
    ASSERT_TRUE(s.admin);
    EXPECT_EQ(s.admin->action, "unhide");
    EXPECT_EQ(s.admin->player, "p-7_x");
    lb::ParseSettings({"--now", "2026-12-25T23:59:30.250+01:00"}, s);
    // Midnight UTC that day is 1798156800 s. The +01:00 offset turns 23:59:30 into 22:59:30, which
    // is 82,770 s later: 1798239570 s, or 1798239570250 ms with the fraction.
    EXPECT_EQ(s.nowMs, 1798239570250) << "22:59:30.250 UTC";
    lb::ParseSettings({"--listen", "0.0.0.0:9000", "--environments", "dev,staging"}, s);
    EXPECT_EQ(s.host, "0.0.0.0");
    EXPECT_EQ(s.port, 9000);
    EXPECT_EQ(s.environments, (std::vector<std::string>{"dev", "staging"}));
}

// The variables come from a map through a lookup function, so the test neither reads nor changes
// the real environment of its process.
TEST(ServerSettings, TheEnvironmentFillsInWhatTheCommandLineLeavesOut) {
    std::map<std::string, std::string> variables{
        {"BLOCKPUZZLE_LEADERBOARD_LISTEN", "0.0.0.0:7000"},
        {"BLOCKPUZZLE_LEADERBOARD_DRAIN_SECONDS", "3"},
        {"BLOCKPUZZLE_LEADERBOARD_TRUSTED_PROXY", "10.0.0.0/8,192.168.1.1"},
        {"BLOCKPUZZLE_LEADERBOARD_ACCESS_LOG", "yes"},
        {"BLOCKPUZZLE_LEADERBOARD_STORE", "redis://:pw@db:6379/2"},
    };
    // An absent variable is nullopt, which keeps it distinct from one that is set but empty. The
    // map is captured by reference, so a variable added later is seen by the same lookup.
    auto environment = [&](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
    lb::Settings s;
    ASSERT_EQ(
        lb::ParseSettings({"--listen", "127.0.0.1:8000", "--trusted-proxy", "::1"}, s, environment),
        "");
    EXPECT_EQ(s.port, 8000) << "the flag wins";
    EXPECT_EQ(s.drainSeconds, 3);
    EXPECT_TRUE(s.accessLog);
    EXPECT_EQ(s.store, "redis://:pw@db:6379/2");
    ASSERT_EQ(s.trustedProxies.size(), 1u) << "the flags replace the variable's list";
    // An address given without a prefix length stands for a single host, which is /128 in IPv6.
    EXPECT_EQ(s.trustedProxies[0].Text(), "::1/128");

    variables["BLOCKPUZZLE_LEADERBOARD_THREADS"] = "lots";
    lb::Settings refused;
    std::string why = lb::ParseSettings({}, refused, environment);
    // The reason must name the variable, not just the flag it stands for, so that an operator
    // knows where the bad value was set.
    EXPECT_NE(why.find("BLOCKPUZZLE_LEADERBOARD_THREADS"), std::string::npos) << why;
    // The name is the flag without its leading dashes, in capitals, with inner dashes as
    // underscores, behind the common prefix.
    EXPECT_EQ(lb::EnvironmentName("--max-connections-per-address"),
              "BLOCKPUZZLE_LEADERBOARD_MAX_CONNECTIONS_PER_ADDRESS");
}

// The login splits at its first colon and is percent-decoded: game:p%40ss:w0rd gives the user game
// and the password p@ss:w0rd. A login without a colon is refused, and so is a missing port, while
// a missing database means 0.
TEST(RedisAddress, TakesALoginAndADatabaseAndNeverRepeatsThePassword) {
    struct Case {
        std::string text;
        bool ok;
        std::string host, user, password;
        int port, database;
    } cases[] = {
        {"redis://127.0.0.1:6379", true, "127.0.0.1", "", "", 6379, 0},
        {"redis://db.internal:6380/3", true, "db.internal", "", "", 6380, 3},
        {"redis://:s3cret@db:6379", true, "db", "", "s3cret", 6379, 0},
        {"redis://game:p%40ss:w0rd@db:6379/1", true, "db", "game", "p@ss:w0rd", 6379, 1},
        {"redis://[::1]:6379/0", true, "::1", "", "", 6379, 0},
        {"redis://db:6379/", true, "db", "", "", 6379, 0},
        {"redis://host", false, "", "", "", 0, 0},
        {"redis://host:0", false, "", "", "", 0, 0},
        {"redis://host:99999", false, "", "", "", 0, 0},
        {"redis://", false, "", "", "", 0, 0},
        {"redis://s3cret@db:6379", false, "", "", "", 0, 0},
        {"redis://:s3cret@db", false, "", "", "", 0, 0},
        {"redis://:bad%zzescape@db:6379", false, "", "", "", 0, 0},
        {"redis://db:6379/x", false, "", "", "", 0, 0},
        {"redis://db:6379/-1", false, "", "", "", 0, 0},
        {"redis://d b:6379", false, "", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        std::string why;
        auto url = lb::RedisUrl::Parse(c.text, why);
        ASSERT_EQ(url.has_value(), c.ok) << c.text << ": " << why;
        EXPECT_EQ(why.find("s3cret"), std::string::npos) << why;
        // Refused rows have only placeholders in their other columns, and there is no parsed
        // address to compare them with.
        if (!url) continue;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->user, c.user) << c.text;
        EXPECT_EQ(url->password, c.password) << c.text;
        EXPECT_EQ(url->database, c.database) << c.text;
        EXPECT_EQ(url->Redacted().find("s3cret"), std::string::npos);
    }
    std::string why;
    // The user, host, port and database stay readable in the redacted form; only the password
    // becomes ***.
    EXPECT_EQ(lb::RedisUrl::Parse("redis://u:pw@db:6379/2", why)->Redacted(),
              "redis://u:***@db:6379/2");
}

TEST(ClientAddress, OnlyATrustedProxyNamesTheClient) {
    std::vector<lb::Cidr> proxies{*lb::Cidr::Parse("10.0.0.0/8"), *lb::Cidr::Parse("::1")};
    struct Case {
        std::string peer, forwarded, client;
    } cases[] = {
        {"203.0.113.9", "198.51.100.1", "203.0.113.9"},  // not a proxy: its own address
        {"10.1.2.3", "198.51.100.1", "198.51.100.1"},
        {"10.1.2.3", "", "10.1.2.3"},
        {"10.1.2.3", "6.6.6.6, 198.51.100.1", "198.51.100.1"},   // the client forged the first
        {"10.1.2.3", "198.51.100.1, 10.9.9.9", "198.51.100.1"},  // two proxies deep
        {"10.1.2.3", "10.5.5.5, 10.9.9.9", "10.5.5.5"},          // every hop a proxy
        {"10.1.2.3", "198.51.100.1:5678", "198.51.100.1"},
        {"10.1.2.3", "[2001:db8::7]:443", "2001:db8::7"},
        {"::1", "2001:db8::7", "2001:db8::7"},
        {"10.1.2.3", "garbage, 10.9.9.9", "10.9.9.9"},  // a hop that is no address ends the walk
        {"10.1.2.3", "198.51.100.1,,", "10.1.2.3"},
    };
    for (const auto& c : cases) {
        auto peer = lb::IpAddress::Parse(c.peer);
        ASSERT_TRUE(peer) << c.peer;
        EXPECT_EQ(lb::ClientAddress(*peer, c.forwarded, proxies).Text(), c.client)
            << c.peer << " forwarding " << c.forwarded;
    }
    // Four groups of 16 bits make the 64-bit prefix, so addresses differing only in the last four
    // groups get one key. An IPv4 address is its own key.
    EXPECT_EQ(lb::IpAddress::Parse("2001:db8:1:2:3:4:5:6")->LimitKey(), "2001:db8:1:2::/64")
        << "an IPv6 subscriber's /64 shares its limits";
    EXPECT_EQ(lb::IpAddress::Parse("192.0.2.1")->LimitKey(), "192.0.2.1");
    EXPECT_FALSE(lb::IpAddress::Parse("192.0.2.256"));
    EXPECT_FALSE(lb::IpAddress::Parse(std::string(100, '1')));
}

// Each {} takes exactly one non-empty path segment, and the segments come back in order as parts.
TEST(Router, MatchesByPathThenByMethod) {
    lb::Router router;
    router.Add("GET", "/v1/{}/players/{}", 1);
    router.Add("PUT", "/v1/{}/scores/{}", 2);
    router.Add("GET", "/v1/{}/scores/{}", 3);
    auto put = router.Find("PUT", "/v1/dev/scores/p1");
    EXPECT_EQ(put.route, 2);
    // The parts are views, not copies, so the text they point into must outlive them; the path
    // here is a literal and does.
    EXPECT_EQ(put.parts, (std::vector<std::string_view>{"dev", "p1"}));
    EXPECT_EQ(router.Find("GET", "/v1/dev/scores/p1").route, 3);
    auto wrong = router.Find("DELETE", "/v1/dev/scores/p1");
    EXPECT_EQ(wrong.route, -1);
    // A known path with the wrong method gives route -1 plus the methods that would do, in the
    // order they were added: PUT before GET.
    EXPECT_EQ(wrong.allowed, "PUT, GET");
    // In turn: an empty last segment, an empty middle one, one segment too many, no leading slash,
    // nothing at all, and the bare root.
    for (const char* missing : {"/v1/dev/scores/", "/v1//scores/p1", "/v1/dev/scores/p1/x",
                                "v1/dev/scores/p1", "", "/"}) {
        auto none = router.Find("GET", missing);
        EXPECT_EQ(none.route, -1) << missing;
        // The empty list is what tells an unknown path from a wrong method, since both give route
        // -1.
        EXPECT_EQ(none.allowed, "") << missing;
    }
}

// Answers written as text must be what the JSON library writes for the same document, for
// any id a store could hold.
TEST(AnswerText, WritesWhatTheJsonLibraryWrites) {
    using nlohmann::json;
    // The explicit length 6 keeps the bytes after the embedded nul, where a plain literal would
    // end. The ids are all valid UTF-8, because the library's dump throws on anything else.
    const std::string ids[] = {"p0123456789abcdef", "",          "a\"b",
                               "back\\slash",       "tab\there", std::string("nul\0in", 6),
                               "caf\xc3\xa9",       "\x7f"};
    // 9007199254740992 is 2^53, beyond which a double can no longer hold every integer, so a
    // detour through floating point could show from there on. The two extremes give the longest
    // texts, and INT64_MIN has no positive counterpart to negate into.
    const std::int64_t numbers[] = {0, 1, -1, 9007199254740992, INT64_MIN, INT64_MAX};
    for (const std::string& id : ids) {
        for (std::int64_t n : numbers) {
            std::string text;
            // Halving makes the score differ from the rank for every number but 0, so swapped
            // fields would be noticed.
            lb::json_text::AppendEntry(text, id, n, n / 2);
            // The library sorts object keys by default, so the hand-written entry must keep the
            // order playerId, rank, score and add no spaces.
            EXPECT_EQ(text, json({{"playerId", id}, {"rank", n}, {"score", n / 2}}).dump())
                << id << " " << n;
        }
    }
}

}  // namespace
