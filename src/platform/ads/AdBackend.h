#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ads/AdTypes.h"

namespace eng::ads {

// What the three network clients need from whatever serves the ads: network start-up, ads
// loaded into tickets, full-screen shows with their events, and banners. Every completion
// and event arrives later, on the main loop, never inside the call that asked for it.
class AdBackend {
  public:
    using Done = std::function<void(std::optional<std::string> error)>;
    using Loaded = std::function<void(int ticket, std::optional<std::string> error)>;

    struct ShowEvents {
        std::function<void()> opened;
        std::function<void()> impression;
        std::function<void(long long valueMicros, const std::string& currency)> paid;
        std::function<void()> clicked;
        std::function<void()> rewardEarned;  // rewarded formats, when the countdown finishes
        std::function<void(bool rewarded)> closed;
        std::function<void(const std::string& error)> failed;  // nothing was shown
    };
    struct BannerEvents {
        std::function<void()> shown;
        std::function<void()> clicked;
        std::function<void()> hidden;
    };

    virtual ~AdBackend() = default;

    virtual bool supported() const = 0;
    virtual bool initialized(Network network) const = 0;
    virtual void Initialize(Network network, Done done) = 0;
    // A ticket of 0 comes with an error.
    virtual void Load(Network network, Format format, const std::string& unitId, Loaded done) = 0;
    virtual bool IsReady(int ticket) const = 0;  // loaded and not yet shown
    virtual void Show(int ticket, ShowEvents events) = 0;
    virtual void Discard(int ticket) = 0;  // the holder no longer wants the ad; banners go away
    virtual bool ShowBanner(int ticket, BannerPlace place, BannerEvents events) = 0;
    virtual void HideBanner(int ticket) = 0;
    // Runs a call soon on the main loop: the clients' own answers are never synchronous either.
    virtual void Defer(std::function<void()> call) = 0;
};

// A call that is dropped once its owner (holding the token `life`) is gone.
template <class F>
auto Guarded(const std::shared_ptr<bool>& life, F f) {
    return [alive = std::weak_ptr<bool>(life), f = std::move(f)](auto&&... args) {
        if (!alive.expired()) f(std::forward<decltype(args)>(args)...);
    };
}

// A load completion for a client that may be gone when it arrives: then an ad that did load
// is handed back to the backend, since nobody will show it.
template <class F>
AdBackend::Loaded LoadedWhileAlive(std::weak_ptr<bool> alive, AdBackend& backend, F onLoaded) {
    return [alive = std::move(alive), &backend, onLoaded = std::move(onLoaded)](
               int ticket, std::optional<std::string> error) mutable {
        if (alive.expired()) {
            if (!error) backend.Discard(ticket);
            return;
        }
        onLoaded(ticket, std::move(error));
    };
}

// Keeps `ticket` as the one loaded ad under `key`: the newer one stays, the one it replaces
// is handed back.
template <class Map, class Key>
void KeepTicket(Map& loaded, const Key& key, int ticket, AdBackend& backend) {
    auto [it, fresh] = loaded.try_emplace(key, ticket);
    if (!fresh) {
        backend.Discard(it->second);
        it->second = ticket;
    }
}

}  // namespace eng::ads
