/*
 * Runs interstitial and rewarded ads through one shared set of private Load, Show and Ready
 * methods, keyed by format and ad unit. A load files the backend's ticket, a show takes it out,
 * and the outcomes are raised on the signals that EventsOf picks for the format. ForwardEvent is a
 * second way into the same signals: it raises them from a JSON text and touches neither the
 * backend nor the stored tickets.
 */
#include "platform/ads/NetworkC.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/Log.h"

namespace eng::ads::netc {

namespace {

// Infos built here have revenue 0, and the placement is empty unless a forwarded event names one.
AdInfo InfoFor(const std::string& adUnitId, const std::string& placement = "") {
    return AdInfo{adUnitId, placement, "HouseAds", 0};
}

}  // namespace

// Only ads not yet shown are still in the map, because Show removes its ticket.
MediationSdk::~MediationSdk() {
    if (AdBackend* backend = backend_.get()) {
        for (auto& [key, ticket] : loaded_) backend->Discard(ticket);
    }
}

void MediationSdk::InitializeSdk() {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    std::weak_ptr<bool> alive = life_;
    backend->Initialize(Network::C, [this, alive](std::optional<std::string> error) {
        // Must come before any use of this, which is a raw pointer and may dangle by the time the
        // answer arrives.
        if (alive.expired()) return;
        // A network that could not start never reports itself initialised.
        if (error) {
            Log::Info("Network C could not start: " + *error);
            return;
        }
        OnSdkInitializedEvent.Raise(SdkConfiguration{true, ""});
    });
}

// Formats other than Rewarded get the interstitial signals. The result exposes only the events
// common to both, so reward and revenue events are raised on Rewarded directly.
FormatEvents& MediationSdk::EventsOf(Format format) {
    return format == Format::Rewarded ? static_cast<FormatEvents&>(Rewarded) : Interstitial;
}

bool MediationSdk::Ready(Format format, const std::string& adUnitId) const {
    AdBackend* backend = backend_.get();
    // The format is part of the key, so one unit id can hold an interstitial and a rewarded ad
    // side by side.
    auto it = loaded_.find({format, adUnitId});
    return backend && it != loaded_.end() && backend->IsReady(it->second);
}

bool MediationSdk::IsInterstitialReady(const std::string& adUnitId) const {
    return Ready(Format::Interstitial, adUnitId);
}

bool MediationSdk::IsRewardedAdReady(const std::string& adUnitId) const {
    return Ready(Format::Rewarded, adUnitId);
}

void MediationSdk::Load(Format format, const std::string& adUnitId) {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    std::weak_ptr<bool> alive = life_;
    backend->Load(
        Network::C, format, adUnitId,
        LoadedWhileAlive(
            alive, *backend,
            [this, backend, format, adUnitId](int ticket, std::optional<std::string> error) {
                FormatEvents& events = EventsOf(format);
                if (error) {
                    // The code is the same for every failed load; the message is what differs.
                    events.OnAdLoadFailedEvent.Raise(adUnitId, ErrorInfo{204, *error});
                    return;
                }
                // Filed before the event is raised, so a handler can show the ad immediately.
                KeepTicket(loaded_, std::make_pair(format, adUnitId), ticket, *backend);
                events.OnAdLoadedEvent.Raise(adUnitId, InfoFor(adUnitId));
            }));
}

void MediationSdk::Show(Format format, const std::string& adUnitId) {
    AdBackend* backend = backend_.get();
    auto it = loaded_.find({format, adUnitId});
    // With no stored ad no event is raised, so a caller who needs to know asks IsInterstitialReady
    // or IsRewardedAdReady first.
    if (!backend || it == loaded_.end()) return;
    int ticket = it->second;
    // Removed before showing, so a handler that loads the next ad during this one does not have
    // its new ticket erased.
    loaded_.erase(it);
    std::weak_ptr<bool> alive = life_;
    // Wraps a handler so that it is skipped once this object is gone and otherwise receives it as
    // the first argument; the handlers below therefore need not capture this.
    auto guarded = [this, alive](auto f) {
        return [this, alive, f](auto&&... args) {
            if (!alive.expired()) f(*this, std::forward<decltype(args)>(args)...);
        };
    };
    AdInfo info = InfoFor(adUnitId);
    AdBackend::ShowEvents events;
    events.opened = guarded([format, adUnitId, info](MediationSdk& sdk) {
        sdk.EventsOf(format).OnAdDisplayedEvent.Raise(adUnitId, info);
    });
    events.clicked = guarded([format, adUnitId, info](MediationSdk& sdk) {
        sdk.EventsOf(format).OnAdClickedEvent.Raise(adUnitId, info);
    });
    events.paid =
        guarded([format, adUnitId, info](MediationSdk& sdk, long long, const std::string&) {
            // Interstitials have no revenue signal, so a payment for one raises nothing.
            if (format == Format::Rewarded) sdk.Rewarded.OnAdRevenuePaidEvent.Raise(adUnitId, info);
        });
    events.closed = guarded([format, adUnitId, info](MediationSdk& sdk, bool earned) {
        // The reward is raised before the hidden event, so handlers of the latter can rely on it
        // having been delivered. Without an earned reward only the hidden event follows.
        if (format == Format::Rewarded && earned) {
            sdk.Rewarded.OnAdReceivedRewardEvent.Raise(adUnitId, Reward{"house", 1}, info);
        }
        sdk.EventsOf(format).OnAdHiddenEvent.Raise(adUnitId, info);
    });
    events.failed = guarded([format, adUnitId, info](MediationSdk& sdk, const std::string& error) {
        sdk.EventsOf(format).OnAdDisplayFailedEvent.Raise(adUnitId, ErrorInfo{-1, error}, info);
    });
    backend->Show(ticket, std::move(events));
}

bool MediationSdk::ForwardEvent(const std::string& serialized) {
    // The false turns exceptions off: malformed text yields a discarded value, which is not an
    // object and so takes the same exit as a valid array or number.
    nlohmann::json event = nlohmann::json::parse(serialized, nullptr, false);
    if (!event.is_object()) {
        Log::Warning("Network C: an event that is not a JSON object was ignored");
        return false;
    }
    // Has to run before text() is used, because value() throws when a member is not a string.
    // Unused members count too: an extra "x": 1 rejects the whole event.
    for (const auto& [key, value] : event.items()) {
        if (!value.is_string()) {
            Log::Warning("Network C: an event member that is not a text was ignored: " + key);
            return false;
        }
    }
    // A missing member reads as an empty text, so an event without "adUnitId" is still raised,
    // with an empty unit.
    auto text = [&](const char* key) { return event.value(key, std::string()); };
    std::string name = text("name");
    std::string unit = text("adUnitId");
    AdInfo info = InfoFor(unit, text("placement"));
    if (name == "OnInterstitialDisplayedEvent") {
        Interstitial.OnAdDisplayedEvent.Raise(unit, info);
    } else if (name == "OnInterstitialHiddenEvent") {
        Interstitial.OnAdHiddenEvent.Raise(unit, info);
    } else if (name == "OnInterstitialClickedEvent") {
        Interstitial.OnAdClickedEvent.Raise(unit, info);
    } else if (name == "OnRewardedAdDisplayedEvent") {
        Rewarded.OnAdDisplayedEvent.Raise(unit, info);
    } else if (name == "OnRewardedAdHiddenEvent") {
        Rewarded.OnAdHiddenEvent.Raise(unit, info);
    } else if (name == "OnRewardedAdClickedEvent") {
        Rewarded.OnAdClickedEvent.Raise(unit, info);
    } else if (name == "OnRewardedAdReceivedRewardEvent") {
        int amount = 0;
        try {
            // A leading number is enough: "5 coins" gives 5. "coins", a missing member or a number
            // too large for int throws and ends as 0.
            amount = std::stoi(text("rewardAmount"));
        } catch (const std::exception&) {
            amount = 0;  // an unreadable amount is no amount; the event still counts
        }
        Rewarded.OnAdReceivedRewardEvent.Raise(unit, Reward{text("rewardLabel"), amount}, info);
    } else {
        Log::Warning("Network C: unknown event '" + name + "' was ignored");
        return false;
    }
    return true;
}

}  // namespace eng::ads::netc
