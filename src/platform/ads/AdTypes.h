#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace eng::ads {

// The three ad networks the game uses, and the ad formats they serve.
enum class Network { A, B, C };
enum class Format { Banner, Interstitial, Rewarded, RewardedInterstitial };
enum class Os { Android, Ios };
enum class BannerPlace { Bottom, Top };

const char* NetworkName(Network network);  // "A", "B", "C"
const char* FormatName(Format format);     // "Banner", "Interstitial", ...

// The simulator's failure switches for one network.
struct Faults {
    bool init = false;
    bool load = false;
    bool show = false;
};

// How the house-ad simulator behaves. Its seconds are real (unscaled) time, as a network's
// are: a paused game does not stop an advertisement.
struct HouseAdSettings {
    std::array<Faults, 3> faults{};  // by Network
    double initSeconds = 0.25;
    double loadSeconds = 0.5;
    double countdownSeconds = 5;
    // A full-screen ad takes the application's focus while it is in front, as on a phone.
    bool focusEvents = true;
    // The ad unit id printed on each ad: a developer's aid, never shown to players.
    bool showUnitId = false;

    Faults& of(Network n) { return faults[static_cast<std::size_t>(n)]; }
    const Faults& of(Network n) const { return faults[static_cast<std::size_t>(n)]; }
};

// Reads failure switches such as "init:B,load:A,show:C" (several networks may follow one
// colon: "load:AC"; the list's grammar is SplitFaultList's) into the settings. Returns an
// error text, empty when understood; the settings change only then.
std::string ParseFaults(const std::string& text, HouseAdSettings& settings);

// A network's published test ad unit ids, by format and operating system. They are
// settings of the installation, never part of the program.
class TestUnitIds {
  public:
    void Set(Format format, Os os, std::string id) { ids_[{format, os}] = std::move(id); }
    std::string Get(Format format, Os os) const;  // empty when not configured
    bool empty() const { return ids_.empty(); }

    // Reads "interstitial=ID,rewarded=ID,ios.banner=ID,...": a format name without an
    // operating system sets both. Returns an error text, empty when understood.
    static std::string Parse(const std::string& text, TestUnitIds& out);

  private:
    std::map<std::pair<Format, Os>, std::string> ids_;
};

}  // namespace eng::ads
