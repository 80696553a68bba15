/*
 * Turns command-line words, or the query of a page address, into settings, and reports the first
 * problem as text instead of ending the program. ParseOptions tries each word as a switch, then as
 * an option whose value is the next word, and checks combinations after the whole list is read.
 * ArgsFromQuery produces words in the form ParseOptions reads, admitting only the listed names and
 * leaving their values to be checked there. In both, the result counts only while the error text
 * is empty.
 */
#include "app/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

#include "platform/ads/AdTypes.h"

namespace app {

namespace {

// A whole number of at least 0 that fits T, with nothing around it.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    // The minus is refused here because from_chars would accept it for a signed T. Leading spaces
    // and a plus sign are refused by from_chars itself.
    if (text.empty() || text[0] == '-') return false;
    const char* last = text.data() + text.size();
    auto [end, failure] = std::from_chars(text.data(), last, out);
    // Reaching the end matters as much as success: "12x" parses as 12 but stops at the x. A number
    // too large for T comes back as a failure.
    return failure == std::errc() && end == last;
}

// The options that take no value.
constexpr std::pair<const char*, bool Options::*> kSwitches[] = {
    {"--headless", &Options::headless},
    {"--realtime", &Options::realtime},  // headless frames on the wall clock
    {"--help", &Options::help},
    {"-h", &Options::help},
    {"--showcase", &Options::showcase},
    {"--debug", &Options::debug},
    {"--autoplay", &Options::autoplay},
};

// What a page address may set: the rest (files, windows) means nothing in a browser.
constexpr std::string_view kPageSwitches[] = {"debug", "autoplay"};
// The names stand without dashes, which ArgsFromQuery adds. Each must also be known to SetValued,
// or ParseOptions will call it unknown.
constexpr std::string_view kPageValued[] = {"seed", "frames", "ads-fault", "services-fault",
                                            "leaderboard"};

bool SetSwitch(const std::string& name, Options& o) {
    for (const auto& [flag, field] : kSwitches) {
        if (name == flag) {
            o.*field = true;
            return true;
        }
    }
    return false;
}

template <class T>
std::string SetNumber(const std::string& name, const std::string& v, std::optional<T>& out) {
    // Parsed into a local first, so a refused text leaves the option as it was.
    T n = 0;
    if (!ParseNumber(v, n)) return name + " needs a whole number, not '" + v + "'";
    out = n;
    return "";
}

// Sets an option that takes a value. Answers why the value is refused, an empty text when it
// is taken, or nothing when `name` is not an option with a value.
std::optional<std::string> SetValued(const std::string& name, const std::string& v, Options& o) {
    if (name == "--frames") return SetNumber(name, v, o.frames);
    if (name == "--seed") return SetNumber(name, v, o.seed);
    if (name == "--autoplay-moves") return SetNumber(name, v, o.autoplayMoves);
    std::string why;
    if (name == "--data-dir") {
        o.dataDir = v;
    } else if (name == "--log") {
        o.logFile = v;
    } else if (name == "--screenshot") {
        o.screenshot = v;
    } else if (name == "--ads-fault") {
        why = eng::ads::ParseFaults(v, o.houseAds);
    } else if (name == "--services-fault") {
        o.servicesFault = eng::services::FaultPlan::Parse(v, why);
    } else if (name == "--leaderboard") {
        o.leaderboard = eng::services::LeaderboardUrl::Parse(v, why);
    } else if (name == "--replay") {
        o.replay = ReplayChoice::Parse(v, why);
    } else {
        return std::nullopt;
    }
    // An empty why means the value was taken. For "--replay" with "rounds.jsonl:0" the answer is
    // "--replay: the line is counted from 1".
    return why.empty() ? "" : name + ": " + why;
}

}  // namespace

std::optional<ReplayChoice> ReplayChoice::Parse(const std::string& text, std::string& why) {
    ReplayChoice choice{text, std::nullopt};
    // "FILE:N": the last colon followed by digits only names the line.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos && colon + 1 < text.size() &&
        text.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        long long line = 0;
        // A line number too large for long long fails in ParseNumber and gets the same message as
        // 0.
        if (!ParseNumber(text.substr(colon + 1), line) || line < 1) {
            why = "the line is counted from 1";
            return std::nullopt;
        }
        choice.file = text.substr(0, colon);
        choice.line = line;
    }
    // Catches both an empty text and one such as ":3", whose file part is empty.
    if (choice.file.empty()) {
        why = "no file";
        return std::nullopt;
    }
    return choice;
}

std::string Usage() {
    // The default folder is worked out at each call, so the help names the one this environment
    // gives.
    return "Usage: blockpuzzle [options]\n"
           "  --headless        run without a window (fixed 1/60 s frames)\n"
           "  --realtime        with --headless, frames paced to the wall clock, each one\n"
           "                    stepping the real time since the last\n"
           "  --frames N        stop after N frames\n"
           "  --seed N          seed the random source for a reproducible run\n"
           "  --data-dir DIR    keep saved data in DIR (default: " +
           DefaultDataDir() +
           ")\n"
           "  --log FILE        write the log to FILE, one 'level text' line per entry\n"
           "  --screenshot FILE after the last of --frames N frames, save what was drawn as a PNG\n"
           "  --showcase        show every sprite over the scene\n"
           "  --debug           turn on the game's debugging aids\n"
           "  --autoplay        let the built-in player play, round after round\n"
           "  --autoplay-moves N  the same, but it stops after N drops or parkings (it still\n"
           "                    presses play and answers panels)\n"
           "  --ads-fault LIST  make house ads fail, a comma-separated list of OP:NETWORKS: OP\n"
           "                    init, load or show; NETWORKS one or more of A, B, C\n"
           "                    (e.g. init:B,load:AC)\n"
           "  --services-fault LIST  make online-services calls fail, a comma-separated list of\n"
           "                    OP[:COUNT][:KIND]: OP init, signin, report, fetch, ticket,\n"
           "                    round, board or name; COUNT the\n"
           "                    next COUNT calls (default: all); KIND auth, request or other\n"
           "                    (e.g. fetch:4, signin)\n"
           "  --leaderboard URL use the leaderboard server at URL (http or https, a host and a\n"
           "                    port: http://127.0.0.1:8080) instead of the one kept on this\n"
           "                    device\n"
           "  --replay FILE[:N] play the round on line N of FILE (a rounds.jsonl of the data\n"
           "                    directory) back in the window at its pace; with --headless,\n"
           "                    print the score its moves give, for line N or every line\n"
           "  --help            show this help\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& name = args[i];
        if (SetSwitch(name, o)) continue;
        // Read ahead before the name is known to take a value; for the last word it is empty, and
        // the checks below tell that case from a value given as empty text.
        const std::string value = i + 1 < args.size() ? args[i + 1] : "";
        std::optional<std::string> refused = SetValued(name, value, o);
        // An unknown name is reported ahead of a missing value. SetValued has already run on the
        // empty text by then, but its own refusal gives way to the plainer "needs a value".
        if (!refused) {
            r.error = "unknown option '" + name + "'";
        } else if (i + 1 >= args.size()) {
            r.error = name + " needs a value";
        } else if (value.empty()) {
            // An empty folder or file would fall back, silently, to a default or to nothing.
            r.error = name + " needs a value, not an empty text";
        } else {
            // An accepted value gives an empty text here, so the loop goes on. The extra step
            // passes over the value, which is taken even if it looks like an option: "--log
            // --debug" logs to a file named "--debug".
            r.error = *refused;
            ++i;
        }
    }
    // Done before the checks below, so that --replay together with --autoplay-moves is refused
    // too.
    if (o.autoplayMoves) o.autoplay = true;
    // This check and those after it run only while there is no error, so the first message is
    // kept.
    if (r.error.empty() && !o.screenshot.empty() && !o.frames) {
        r.error = "--screenshot needs --frames N (the frame to capture)";
    }
    if (r.error.empty() && o.realtime && !o.headless) {
        r.error = "--realtime needs --headless (a window is always paced to the wall clock)";
    }
    if (r.error.empty() && o.replay && o.autoplay) {
        r.error = "--replay plays a recorded round: not with --autoplay";
    }
    if (r.error.empty() && o.realtime && !o.screenshot.empty()) {
        r.error = "--screenshot needs fixed frames, not --realtime";
    }
    return r;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks a character that isn't a hex digit; Unescape tests for it before combining two
    // digits.
    return -1;
}

// "%2C" and "+" as a browser encodes them; nothing for a broken escape.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // For "%2C" this is 2 * 16 + 12 = 44, the comma. An escape cut short at the end, such
            // as "%2", fails the length test and is refused.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool Contains(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> ArgsFromQuery(std::string_view query, std::string& error) {
    std::vector<std::string> args;
    if (query.starts_with('?')) query.remove_prefix(1);
    while (!query.empty() && error.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        // The extra 1 removes the '&'. The last pair has none, so the minimum keeps the cut within
        // the text: "a=1&b=2" loses 4 characters, then 3.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        if (pair.empty()) continue;
        // Split before unescaping, so an encoded '&' or '=' inside a value stays part of it.
        // Without '=' the whole pair is the name and the value is empty.
        std::size_t equals = pair.find('=');
        std::optional<std::string> name = Unescape(pair.substr(0, equals));
        std::optional<std::string> value =
            Unescape(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
        if (!name || !value) {
            error = "the address has a broken escape in '" + std::string(pair) + "'";
        } else if (Contains(kPageSwitches, *name)) {
            // A bare "debug" turns the switch on, as does any value but "0" and "false"; those two
            // simply add no word.
            if (*value != "0" && *value != "false") args.push_back("--" + *name);
        } else if (Contains(kPageValued, *name)) {
            // The value is added even when empty, so the words stay paired and ParseOptions
            // reports the empty value.
            args.insert(args.end(), {"--" + *name, *value});
        } else {
            error = "the address sets '" + *name + "', which a page does not take";
        }
    }
    return args;
}

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset. With neither variable, the folder is
    // relative to the working directory: "./.local/share/blockpuzzle".
    if (xdg && *xdg) return std::string(xdg) + "/blockpuzzle";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/blockpuzzle";
}

}  // namespace app
