#include "Settings.h"

#include <charconv>
#include <optional>
#include <sstream>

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
    return !text.empty() && failure == std::errc() && end == last && out >= 0;
}

std::string ParseListen(const std::string& value, Settings& s) {
    size_t colon = value.rfind(':');
    int port = 0;
    if (colon == std::string::npos || colon == 0 || !ParseNumber(value.substr(colon + 1), port) ||
        port > 65535) {
        return "--listen needs HOST:PORT, not '" + value + "'";
    }
    s.host = value.substr(0, colon);
    s.port = port;
    return "";
}

std::string ParseNames(const std::string& option, const std::string& value,
                       std::vector<std::string>& out) {
    out.clear();
    std::stringstream parts(value);
    for (std::string name; std::getline(parts, name, ',');) {
        if (!ValidName(name)) return option + ": '" + name + "' is not a valid name";
        out.push_back(name);
    }
    if (out.empty()) return option + " needs at least one name";
    return "";
}

template <class T>
std::string SetNumber(const std::string& option, const std::string& value, T& out) {
    if (!ParseNumber(value, out))
        return option + " needs a number of at least 0, not '" + value + "'";
    return "";
}

// Sets an option that takes a value; nothing when `name` is not one.
std::optional<std::string> SetValued(const std::string& name, const std::string& value,
                                     Settings& s) {
    if (name == "--listen") return ParseListen(value, s);
    if (name == "--environments") return ParseNames(name, value, s.environments);
    if (name == "--leaderboards") return ParseNames(name, value, s.leaderboards);
    if (name == "--signups-per-minute") return SetNumber(name, value, s.signupsPerMinute);
    if (name == "--writes-per-second") return SetNumber(name, value, s.writesPerSecond);
    if (name == "--threads") {
        std::string why = SetNumber(name, value, s.threads);
        return why.empty() && (s.threads < 1 || s.threads > 1024) ? name + " takes 1 to 1024" : why;
    }
    if (name == "--store") {
        s.store = value;
        return value.empty() ? name + " needs sqlite:FILE or redis://HOST:PORT" : "";
    }
    if (name == "--cors-origin") {
        s.corsOrigin = value;
        return value.empty() ? name + " needs an origin or *" : "";
    }
    return std::nullopt;
}

}  // namespace

bool ValidName(const std::string& name) {
    return AllOf(name, 32, false);
}

bool ValidPlayerId(const std::string& id) {
    return AllOf(id, 64, true);
}

std::string ParseSettings(const std::vector<std::string>& args, Settings& s) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            s.help = true;
            continue;
        }
        if (name == "--access-log") {
            s.accessLog = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            return SetValued(name, "", s) ? name + " needs a value"
                                          : "unknown option '" + name + "'";
        }
        std::optional<std::string> refused = SetValued(name, args[i + 1], s);
        if (!refused) return "unknown option '" + name + "'";
        if (!refused->empty()) return *refused;
        ++i;
    }
    return "";
}

std::string Usage() {
    return "Usage: blockpuzzle-leaderboard [options]\n"
           "  --listen HOST:PORT       address to serve on (default 127.0.0.1:8080; port 0 takes\n"
           "                           a free one and prints it)\n"
           "  --store sqlite:FILE      keep the leaderboards in an SQLite file (default\n"
           "                           sqlite:leaderboard.db in the current folder)\n"
           "  --store redis://HOST:PORT  keep them in Redis; any number of servers may share it\n"
           "  --environments LIST      environments served (default dev,production)\n"
           "  --leaderboards LIST      leaderboard ids served (default scores)\n"
           "  --threads N              worker threads, the most connections served at once\n"
           "                           (default 32)\n"
           "  --signups-per-minute N   sign-ups allowed per client address (default 20, 0: no "
           "limit)\n"
           "  --writes-per-second N    score writes allowed per player, twenty times that per\n"
           "                           client address (default 10, 0: no limit)\n"
           "  --cors-origin ORIGIN     the browser origin allowed to call (default *)\n"
           "  --access-log             log one line per request (never a token or a body)\n"
           "  --help                   show this help\n";
}

}  // namespace lb
