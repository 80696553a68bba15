/*
 * Builds the Settings from environment variables and the command line. ParseSettings applies the
 * environment first and the arguments after it, so a flag wins over its variable. Both go through
 * the table kOptions, whose setters check a value, write it into the Settings and answer an empty
 * text or the reason for a refusal. The first refusal ends the parse with the Settings perhaps
 * partly filled, so they count only after an empty answer.
 */
#include "Settings.h"

#include "Calendar.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace lb {

namespace {

bool AllOf(const std::string& text, size_t most, bool upper) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  (upper && c >= 'A' && c <= 'Z');
        if (!ok) return false;
    }
    return true;
}

template <class T>
bool ParseNumber(const std::string& text, T& out) {
    const char* last = text.data() + text.size();
    auto [end, failure] = std::from_chars(text.data(), last, out);
    // `end` must reach the last character, so "5s" is refused; a number too large for T sets
    // `failure`. For a double, `out >= 0` also refuses a NaN, for which the comparison is false.
    return !text.empty() && failure == std::errc() && end == last && out >= 0;
}

// An empty value gives no parts and a trailing comma adds none, but "a,,b" gives an empty middle
// part, left to the callers' own checks. Spaces are kept.
std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> parts;
    std::stringstream stream(value);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    return parts;
}

std::string ParseListen(const std::string& value, Settings& s) {
    // The last colon splits, so those of a bracketed IPv6 host stay with it: "[::1]:8080" gives
    // port 8080 and, once the brackets are off, the host "::1". Port 0 passes.
    size_t colon = value.rfind(':');
    int port = 0;
    if (colon == std::string::npos || colon == 0 || !ParseNumber(value.substr(colon + 1), port) ||
        port > 65535) {
        return "--listen needs HOST:PORT, not '" + value + "'";
    }
    s.host = value.substr(0, colon);
    if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']') {
        s.host = s.host.substr(1, s.host.size() - 2);
    }
    s.port = port;
    return "";
}

std::string ParseNames(const std::string& option, const std::string& value,
                       std::vector<std::string>& out) {
    // Clearing first makes the value replace whatever list was there instead of adding to it.
    out.clear();
    for (const std::string& name : SplitList(value)) {
        if (!ValidName(name)) return option + ": '" + name + "' is not a valid name";
        out.push_back(name);
    }
    if (out.empty()) return option + " needs at least one name";
    return "";
}

// The boards players see are the server's own; --leaderboards names the others.
std::string ParseLeaderboards(const std::string& option, const std::string& value,
                              std::vector<std::string>& out) {
    // The names are tested even if ParseNames refused one: for "daily,BAD" it stops with "daily"
    // already in `out`, and the message about "daily" is the one given.
    std::string why = ParseNames(option, value, out);
    for (const std::string& name : out) {
        if (name == "daily" || name == "weekly" || name == "best") {
            return option + ": '" + name + "' is a board of verified rounds, always served";
        }
    }
    return why;
}

// The message never repeats the secret.
std::string SetSecret(const std::string& option, const std::string& value, Settings& s) {
    // A byte above 127 fails whether char is signed or not: as a negative number it is below ' ',
    // as a positive one it is not below 127. The length below is thus a count of ASCII characters.
    bool printable =
        std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 127; });
    if (value.size() < 16 || value.size() > 256 || !printable) {
        return option + " needs 16 to 256 printable characters without spaces";
    }
    s.dailySecret = value;
    return "";
}

std::string SetNow(const std::string& option, const std::string& value, Settings& s) {
    // The result is stored before it is tested, so a refused text leaves nowMs empty.
    s.nowMs = ParseTime(value);
    return s.nowMs ? ""
                   : option + " needs a time such as 2026-12-25T23:59:00Z, not '" + value + "'";
}

std::string AddNetworks(const std::string& option, const std::string& value,
                        std::vector<Cidr>& out) {
    // Adds to `out` without clearing it, so that a repeated flag collects its networks;
    // ParseSettings does the clearing.
    for (const std::string& part : SplitList(value)) {
        auto network = Cidr::Parse(part);
        if (!network) return option + " needs an address or ADDRESS/BITS, not '" + part + "'";
        out.push_back(*network);
    }
    // An empty value gives the loop nothing to refuse, so it is caught here.
    return value.empty() ? option + " needs an address or ADDRESS/BITS" : "";
}

// T is deduced from `out` and both bounds together, so with int literals as bounds the field must
// be an int. The bounds themselves are allowed: --threads takes 256 and refuses 257.
template <class T>
std::string SetNumber(const std::string& option, const std::string& value, T& out, T least,
                      T most) {
    if (!ParseNumber(value, out) || out < least || out > most) {
        return option + " takes " + std::to_string(least) + " to " + std::to_string(most) +
               ", not '" + value + "'";
    }
    return "";
}

std::string SetRate(const std::string& option, const std::string& value, double& out) {
    // The upper bound also refuses "inf", which from_chars accepts for a double. "0.5" and "1e3"
    // are valid rates.
    if (!ParseNumber(value, out) || out > 1e9) {
        return option + " needs a number of at least 0, not '" + value + "'";
    }
    return "";
}

// One option that takes a value. `repeatable` ones add to a list; the others replace.
struct Option {
    const char* name;
    bool repeatable;
    std::string (*set)(const std::string& name, const std::string& value, Settings& s);
};

// An entry here gives an option both its flag and its environment variable; its lines in Usage()
// are separate and have to be added by hand. A repeatable entry also needs its own clear() in
// ParseSettings, or its flags would add to the environment's list instead of replacing it.
// Variables are read in table order, which decides which of several bad ones is reported.
const Option kOptions[] = {
    {"--listen", false, [](auto&, auto& v, Settings& s) { return ParseListen(v, s); }},
    {"--store", false,
     [](auto& n, auto& v, Settings& s) {
         s.store = v;
         return v.empty() ? n + " needs sqlite:FILE or redis://HOST:PORT" : std::string();
     }},
    {"--environments", false,
     [](auto& n, auto& v, Settings& s) { return ParseNames(n, v, s.environments); }},
    {"--leaderboards", false,
     [](auto& n, auto& v, Settings& s) { return ParseLeaderboards(n, v, s.leaderboards); }},
    {"--threads", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.threads, 1, 256); }},
    {"--store-connections", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.storeConnections, 1, 256); }},
    {"--store-timeout-ms", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.storeTimeoutMs, 50, 60000); }},
    {"--signups-per-minute", false,
     [](auto& n, auto& v, Settings& s) { return SetRate(n, v, s.signupsPerMinute); }},
    {"--auth-failures-per-minute", false,
     [](auto& n, auto& v, Settings& s) { return SetRate(n, v, s.authFailuresPerMinute); }},
    {"--writes-per-second", false,
     [](auto& n, auto& v, Settings& s) { return SetRate(n, v, s.writesPerSecond); }},
    {"--trusted-proxy", true,
     [](auto& n, auto& v, Settings& s) { return AddNetworks(n, v, s.trustedProxies); }},
    {"--metrics-from", true,
     [](auto& n, auto& v, Settings& s) { return AddNetworks(n, v, s.metricsFrom); }},
    {"--max-connections", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.maxConnections, 1, 1000000); }},
    {"--max-connections-per-address", false,
     [](auto& n, auto& v, Settings& s) {
         return SetNumber(n, v, s.maxConnectionsPerAddress, 0, 1000000);
     }},
    {"--idle-seconds", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.idleSeconds, 1, 3600); }},
    {"--request-seconds", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.requestSeconds, 1, 600); }},
    {"--drain-seconds", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.drainSeconds, 0, 3600); }},
    {"--cors-origin", false,
     [](auto& n, auto& v, Settings& s) {
         s.corsOrigin = v;
         bool printable =
             std::all_of(v.begin(), v.end(), [](char c) { return c > ' ' && c < 127; });
         return v.empty() || !printable ? n + " needs an origin or *" : std::string();
     }},
    {"--ticket-days", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.ticketDays, 1, 365); }},
    {"--tickets-per-hour", false,
     [](auto& n, auto& v, Settings& s) { return SetRate(n, v, s.ticketsPerHour); }},
    {"--archive-days", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.archiveDays, 1, 3650); }},
    {"--max-start-rotations", false,
     [](auto& n, auto& v, Settings& s) {
         return SetNumber(n, v, s.maxStartRotations, 0, 1000000000);
     }},
    {"--daily-rotations", false,
     [](auto& n, auto& v, Settings& s) { return SetNumber(n, v, s.dailyRotations, 0, 1000); }},
    {"--daily-secret", false, SetSecret},
    {"--now", false, SetNow},
};

// The pointer is into kOptions, which lives as long as the program, so ParseSettings can keep it
// and compare options by address.
const Option* FindOption(const std::string& name) {
    for (const Option& o : kOptions) {
        if (name == o.name) return &o;
    }
    return nullptr;
}

// "1", "true", "yes", "on" and their opposites, for flags set in the environment.
std::optional<bool> ParseSwitch(std::string value) {
    // tolower is undefined for negative values other than EOF, so the byte goes through unsigned
    // char first.
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
    if (value == "0" || value == "false" || value == "no" || value == "off" || value.empty())
        return false;
    return std::nullopt;
}

std::string ReadEnvironment(const Environment& environment, Settings& s) {
    if (!environment) return "";
    for (const Option& o : kOptions) {
        // An unset variable leaves the setting alone, while one set to an empty text still goes to
        // the setter, which may refuse it.
        auto value = environment(EnvironmentName(o.name));
        if (!value) continue;
        std::string why = o.set(o.name, *value, s);
        // Puts the variable before the flag's own message, as in "BLOCKPUZZLE_LEADERBOARD_THREADS:
        // --threads takes 1 to 256, not 'x'".
        if (!why.empty()) return EnvironmentName(o.name) + ": " + why;
    }
    // As a flag --access-log takes no value, so it is not in kOptions; its variable does have one
    // and is read here.
    if (auto value = environment(EnvironmentName("--access-log"))) {
        auto on = ParseSwitch(*value);
        if (!on) return EnvironmentName("--access-log") + " takes 1 or 0, not '" + *value + "'";
        s.accessLog = *on;
    }
    return "";
}

std::string ReadAdmin(const std::vector<std::string>& words, Settings& s) {
    if (words.size() != 2 || (words[0] != "hide" && words[0] != "unhide" && words[0] != "remove")) {
        return "admin needs hide, unhide or remove and a PLAYER";
    }
    if (!ValidPlayerId(words[1])) return "admin: '" + words[1] + "' is not a player id";
    s.admin = Settings::Admin{words[0], words[1]};
    return "";
}

}  // namespace

int Settings::EventLoops() const {
    if (threads > 0) return threads;
    // hardware_concurrency may answer 0 when the count is unknown; the clamp makes that 1, and 16
    // cores give 8. A number set in `threads` is not clamped.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

std::optional<std::string> ProcessEnvironment(const std::string& name) {
    // The text is copied because a later change to the environment may invalidate getenv's
    // pointer. A variable set to nothing gives an empty string, not nullopt.
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string EnvironmentName(const std::string& option) {
    std::string name = "BLOCKPUZZLE_LEADERBOARD_";
    // Only a leading "--" is dropped: "--store-timeout-ms" gives
    // BLOCKPUZZLE_LEADERBOARD_STORE_TIMEOUT_MS, and so does the same name without those two
    // dashes.
    for (char c : option.substr(option.rfind("--", 0) == 0 ? 2 : 0)) {
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool ValidName(const std::string& name) {
    // At most 32 lower-case letters, digits, '-' and '_'. As ':' is refused, a name cannot be
    // mistaken for two parts of a Redis key such as "lb:ENV:board:ID".
    return AllOf(name, 32, false);
}

bool ValidPlayerId(const std::string& id) {
    // Unlike ValidName this takes upper case too, and up to 64 characters.
    return AllOf(id, 64, true);
}

std::string ParseSettings(const std::vector<std::string>& args, Settings& s,
                          const Environment& environment) {
    // Read first, so that the arguments are written over it. A bad variable ends the parse even if
    // a flag would have replaced it.
    if (std::string why = ReadEnvironment(environment, s); !why.empty()) return why;
    size_t i = 0;
    if (!args.empty() && args[0] == "backup") {
        // A leading '-' is refused so that an option is not taken for a forgotten FILE: "backup
        // --store sqlite:a" fails here.
        if (args.size() < 2 || args[1].empty() || args[1][0] == '-') return "backup needs a FILE";
        s.backupTo = args[1];
        i = 2;
    }
    std::vector<std::string> words;  // what follows `admin` besides its options
    const bool admin = !args.empty() && args[0] == "admin";
    if (admin) i = 1;
    std::vector<const Option*> repeated;  // the flags replace what the environment listed
    for (; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Words and options may mix: in "admin hide --store sqlite:a p1" the value of --store is
        // consumed with its option below, so the words are "hide" and "p1". An empty argument is
        // no word and ends as an unknown option.
        if (admin && !name.empty() && name[0] != '-') {
            words.push_back(name);
            continue;
        }
        if (name == "--help" || name == "-h") {
            s.help = true;
            continue;
        }
        if (name == "--access-log") {
            s.accessLog = true;
            continue;
        }
        const Option* option = FindOption(name);
        if (!option) return "unknown option '" + name + "'";
        if (i + 1 >= args.size()) return name + " needs a value";
        // The first use of a repeatable flag drops the list the environment gave, and later uses
        // add to the new one: with A in the variable and B and C in two flags, the list ends as B,
        // C.
        if (option->repeatable &&
            std::find(repeated.begin(), repeated.end(), option) == repeated.end()) {
            repeated.push_back(option);
            if (option == FindOption("--trusted-proxy")) s.trustedProxies.clear();
            if (option == FindOption("--metrics-from")) s.metricsFrom.clear();
        }
        // ++i steps over the value whatever it looks like, so one that begins with '-' is still a
        // value. An option that is not repeatable may be given twice, and the last one wins.
        if (std::string why = option->set(name, args[++i], s); !why.empty()) return why;
    }
    // The words can be judged only now, as options may stand between them.
    return admin ? ReadAdmin(words, s) : "";
}

std::string Usage() {
    // Defaults and limits are written out as text, not taken from Settings or kOptions, so a
    // change there has to be repeated here.
    return "Usage: blockpuzzle-leaderboard [options]\n"
           "       blockpuzzle-leaderboard backup FILE --store sqlite:DB\n"
           "       blockpuzzle-leaderboard admin hide|unhide|remove PLAYER --store STORE\n"
           "  --listen HOST:PORT       address to serve on (default 127.0.0.1:8080; port 0 takes\n"
           "                           a free one and prints it)\n"
           "  --store sqlite:FILE      keep the leaderboards in an SQLite file (default\n"
           "                           sqlite:leaderboard.db in the current folder)\n"
           "  --store redis://[USER:PASSWORD@]HOST:PORT[/DB]\n"
           "                           keep them in Redis; any number of servers may share it\n"
           "  --environments LIST      environments served (default dev,production)\n"
           "  --leaderboards LIST      leaderboard ids served (default scores)\n"
           "  --threads N              event loops (default one a core, at most 8)\n"
           "  --store-connections N    SQLite readers or Redis connections (default 4)\n"
           "  --store-timeout-ms N     a store call slower than this fails (default 1000)\n"
           "  --signups-per-minute N   sign-ups per client address (default 20, 0: no limit)\n"
           "  --writes-per-second N    score writes per player, twenty times that per client\n"
           "                           address (default 10, 0: no limit)\n"
           "  --auth-failures-per-minute N  refused tokens per client address before they are\n"
           "                           answered 429 (default 60, 0: no limit)\n"
           "  --trusted-proxy CIDR     a proxy whose X-Forwarded-For names the client\n"
           "                           (repeatable; default none)\n"
           "  --metrics-from CIDR      who may read /metrics (repeatable; default loopback)\n"
           "  --max-connections N      open connections in all (default 20000)\n"
           "  --max-connections-per-address N  (default 128, 0: no cap; not for proxies)\n"
           "  --idle-seconds N         an idle keep-alive connection is closed (default 30)\n"
           "  --request-seconds N      a request's time from its first byte to its last\n"
           "                           (default 5)\n"
           "  --drain-seconds N        after SIGTERM, the time for requests in flight (default\n"
           "                           10)\n"
           "  --cors-origin ORIGIN     the browser origin allowed to call (default *)\n"
           "  --access-log             log one line per request (never a token or a body)\n"
           "  --ticket-days N          a normal round's ticket may be used this long (default\n"
           "                           7, for rounds played offline)\n"
           "  --tickets-per-hour N     round tickets per player (default 60, 0: no limit)\n"
           "  --archive-days N         finished days and weeks are kept this long (default 30)\n"
           "  --max-start-rotations N  the most rotations a normal round may start with\n"
           "                           (default 1000)\n"
           "  --daily-rotations N      the rotations every daily round starts with (default 4)\n"
           "  --daily-secret KEY       the key of the days' seeds (16 to 256 characters;\n"
           "                           default: one made at the first start, kept in the store)\n"
           "  --now TIME               start the clock at this RFC 3339 time (for tests)\n"
           "  --help                   show this help\n"
           "Every option may also be set by its environment variable, --drain-seconds by\n"
           "BLOCKPUZZLE_LEADERBOARD_DRAIN_SECONDS and so on (lists comma-separated,\n"
           "BLOCKPUZZLE_LEADERBOARD_ACCESS_LOG=1); the command line wins.\n";
}

}  // namespace lb
