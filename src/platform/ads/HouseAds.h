#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/ads/AdBackend.h"
#include "platform/ads/AdTypes.h"

namespace eng {
class Object;
}

namespace eng::ads {

class HouseAdPanel;

// The house-ad simulator: serves all three networks with the game's own advertisements,
// drawn by the engine over the canvas. Start-up and loads complete after a short real-time
// delay; a full-screen ad is a HouseAdPanel; a banner is a strip at the bottom (or top) of
// the canvas. Its failure switches make start-up, loads or shows of a network fail, so every
// failure path of the adapters can be tried. Put it on a root object created after the
// canvas, with the canvas's rectangle, so that its ads are drawn over the game.
class HouseAds : public Behaviour, public AdBackend {
  public:
    explicit HouseAds(HouseAdSettings settings = {}) : settings(std::move(settings)) {}

    HouseAdSettings settings;  // may be changed at any time; later requests follow it

    bool supported() const override { return true; }
    bool initialized(Network network) const override;
    void Initialize(Network network, Done done) override;
    void Load(Network network, Format format, const std::string& unitId, Loaded done) override;
    bool IsReady(int ticket) const override;
    void Show(int ticket, ShowEvents events) override;
    void Discard(int ticket) override;
    bool ShowBanner(int ticket, BannerPlace place, BannerEvents events) override;
    void HideBanner(int ticket) override;
    void Defer(std::function<void()> call) override { After(0, std::move(call)); }

    std::vector<HouseAdPanel*> panels() const;  // full-screen ads in front, oldest first
    std::vector<Object*> banners() const;       // banners on screen

  protected:
    void Update() override;

  private:
    struct Ad {
        Network network = Network::A;
        Format format = Format::Interstitial;
        std::string unitId;
        Ref<Object> banner;
        BannerEvents bannerEvents;
    };
    struct Timer {
        double dueAt;
        std::uint64_t order;
        std::function<void()> call;
    };
    enum class Start { NotAsked, Ready, Failed };

    void After(double seconds, std::function<void()> call);
    Object& Layer(const std::string& name);
    Object& BuildBanner(const Ad& ad, BannerPlace place);

    std::array<Start, 3> start_{Start::NotAsked, Start::NotAsked, Start::NotAsked};
    std::map<int, Ad> ads_;  // loaded and not yet shown, and banners
    int nextTicket_ = 1;
    std::vector<Timer> timers_;
    std::uint64_t timerOrder_ = 0;
    double clock_ = 0;  // real seconds seen by this simulator
};

}  // namespace eng::ads
