#include "app/Options.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/ads/AdTypes.h"

namespace app {

namespace {

template <class T>
bool ParseNumber(const std::string& text, T& out) {
    try {
        size_t used = 0;
        long long v = std::stoll(text, &used, 10);
        if (used != text.size() || v < 0) return false;
        out = static_cast<T>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ParseFaults(const std::string& text, Options& o, std::string& error) {
    std::string why;
    o.servicesFault = eng::services::FaultPlan::Parse(text, why);
    if (!o.servicesFault) error = "--services-fault: " + why;
    return o.servicesFault.has_value();
}

}  // namespace

std::string Usage() {
    return "Usage: blockpuzzle [options]\n"
           "  --headless        run without a window (fixed 1/60 s frames)\n"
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
           "  --ads-fault LIST  make house ads fail: init, load or show of networks A, B, C\n"
           "                    (for example init:B,load:A,show:C)\n"
           "  --services-fault LIST  make online-services calls fail, a comma-separated list of\n"
           "                    OP[:COUNT][:KIND]: OP init, signin, report or fetch; COUNT the\n"
           "                    next COUNT calls (default: all); KIND auth, request or other\n"
           "                    (e.g. fetch:4, signin)\n"
           "  --help            show this help\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--frames") {
            long long n = 0;
            if (!value(v)) break;
            if (!ParseNumber(v, n)) {
                r.error = "--frames needs a whole number, not '" + v + "'";
                break;
            }
            o.frames = n;
        } else if (a == "--seed") {
            std::uint64_t n = 0;
            if (!value(v)) break;
            if (!ParseNumber(v, n)) {
                r.error = "--seed needs a whole number, not '" + v + "'";
                break;
            }
            o.seed = n;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) break;
        } else if (a == "--log") {
            if (!value(o.logFile)) break;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) break;
        } else if (a == "--showcase") {
            o.showcase = true;
        } else if (a == "--debug") {
            o.debug = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--ads-fault") {
            if (!value(o.adsFault)) break;
            eng::ads::HouseAdSettings check;
            if (std::string why = eng::ads::ParseFaults(o.adsFault, check); !why.empty()) {
                r.error = "--ads-fault: " + why;
                break;
            }
        } else if (a == "--services-fault") {
            if (!value(v) || !ParseFaults(v, o, r.error)) break;
        } else {
            r.error = "unknown option '" + a + "'";
            break;
        }
    }
    if (r.error.empty() && !o.screenshot.empty() && !o.frames) {
        r.error = "--screenshot needs --frames N (the frame to capture)";
    }
    return r;
}

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/blockpuzzle";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/blockpuzzle";
}

}  // namespace app
