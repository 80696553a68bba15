/*
 * Turns enum values into display names, and two kinds of settings text into values: failure
 * switches for the house-ad simulator and test ad unit ids. Both parsers report through the
 * returned text, empty on success, and stop at the first entry they refuse. They differ in what a
 * refusal leaves behind: ParseFaults works on a copy and stores it at the end, while
 * TestUnitIds::Parse writes entry by entry, so those before a bad one stay set.
 */
#include "platform/ads/AdTypes.h"

#include <optional>
#include <sstream>
#include <vector>

#include "platform/FaultList.h"

namespace eng::ads {

const char* NetworkName(Network network) {
    switch (network) {
        case Network::A:
            return "A";
        case Network::B:
            return "B";
        case Network::C:
            return "C";
    }
    return "?";
}

const char* FormatName(Format format) {
    switch (format) {
        case Format::Banner:
            return "Banner";
        case Format::Interstitial:
            return "Interstitial";
        case Format::Rewarded:
            return "Rewarded";
        case Format::RewardedInterstitial:
            return "Rewarded interstitial";
    }
    return "?";
}

namespace {

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    // Empty pieces are dropped, so "a,,b," gives just a and b; blanks are not trimmed and stay
    // part of an entry.
    while (std::getline(in, part, ',')) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

std::optional<Network> NetworkFromLetter(char c) {
    if (c == 'A') return Network::A;
    if (c == 'B') return Network::B;
    if (c == 'C') return Network::C;
    return std::nullopt;
}

std::optional<Format> FormatFromKey(const std::string& key) {
    if (key == "banner") return Format::Banner;
    if (key == "interstitial") return Format::Interstitial;
    if (key == "rewarded") return Format::Rewarded;
    if (key == "rewardedInterstitial") return Format::RewardedInterstitial;
    return std::nullopt;
}

}  // namespace

std::string ParseFaults(const std::string& text, HouseAdSettings& settings) {
    std::string error;
    auto items = SplitFaultList(text, error);
    if (!items) return error;
    HouseAdSettings read = settings;  // nothing changes unless the whole list is understood
    for (const auto& fields : *items) {
        if (fields.size() != 2) {
            return "'" + fields[0] + "...' is not operation:networks (init:B, load:A, show:C)";
        }
        const std::string& op = fields[0];
        if (op != "init" && op != "load" && op != "show") {
            return "unknown ad operation '" + op + "' (init, load or show)";
        }
        for (char letter : fields[1]) {
            std::optional<Network> network = NetworkFromLetter(letter);
            if (!network) return "unknown ad network '" + std::string(1, letter) + "' (A, B or C)";
            // The conditional picks one of three bool members by reference, so the assignment
            // lands in the struct. Switches are only turned on here: "load:AC" sets load for A and
            // C and leaves flags that were already set alone.
            Faults& f = read.of(*network);
            (op == "init" ? f.init : op == "load" ? f.load : f.show) = true;
        }
    }
    settings = read;
    return "";
}

std::string TestUnitIds::Get(Format format, Os os) const {
    auto it = ids_.find({format, os});
    return it == ids_.end() ? std::string() : it->second;
}

std::string TestUnitIds::Parse(const std::string& text, TestUnitIds& out) {
    for (const std::string& item : SplitList(text)) {
        // The first '=' splits the entry, so an id may itself contain one; a missing or empty id
        // is refused.
        size_t eq = item.find('=');
        if (eq == std::string::npos || eq + 1 == item.size()) {
            return "a test unit entry is not format=id";
        }
        std::string key = item.substr(0, eq);
        std::optional<Os> only;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        if (key.rfind("android.", 0) == 0) {
            only = Os::Android;
            key = key.substr(8);
        } else if (key.rfind("ios.", 0) == 0) {
            only = Os::Ios;
            key = key.substr(4);
        }
        std::optional<Format> format = FormatFromKey(key);
        // The key is safe to show; the id itself is never echoed.
        if (!format) return "unknown test unit format '" + key + "'";
        std::string id = item.substr(eq + 1);
        // Later entries overwrite earlier ones, so order matters: "banner=X,ios.banner=Y" gives X
        // on Android and Y on iOS, while the reverse order gives X on both.
        for (Os os : {Os::Android, Os::Ios}) {
            if (!only || *only == os) out.Set(*format, os, id);
        }
    }
    return "";
}

}  // namespace eng::ads
