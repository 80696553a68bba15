/*
 * Carries out loading and showing by placement name on top of AdBackend, which knows ads by
 * integer tickets. A successful load files its ticket under the placement, and a later show looks
 * it up there, so the load has to be answered first. Tickets of full-screen ads leave their map
 * when shown; banner tickets stay. Load callbacks change members and are therefore tied to the
 * life flag, while start-up and show callbacks capture only copies and a weak listener link.
 */
#include "platform/ads/NetworkB.h"

#include <optional>
#include <utility>

namespace eng::ads::netb {

namespace {

// Placements are configured on the network's side; here, a placement whose name speaks of a
// reward is a rewarded one.
Format PlacementFormat(const std::string& placementId) {
    // Only these two spellings count: "MyRewardedAd" and "rewarded_1" are rewarded, "REWARDED" and
    // "reward_1" are interstitials. Load and Show both ask here, so they agree on the format of a
    // name.
    return placementId.find("Rewarded") != std::string::npos ||
                   placementId.find("rewarded") != std::string::npos
               ? Format::Rewarded
               : Format::Interstitial;
}

}  // namespace

const char* Name(InitializationError error) {
    switch (error) {
        case InitializationError::Unknown:
            return "UNKNOWN";
        case InitializationError::InternalError:
            return "INTERNAL_ERROR";
        case InitializationError::InvalidArgument:
            return "INVALID_ARGUMENT";
        case InitializationError::AdBlockerDetected:
            return "AD_BLOCKER_DETECTED";
    }
    // Reached only by a value outside the enumerators. As the switch has no default, a compiler
    // can warn when a new enumerator lacks a case.
    return "UNKNOWN";
}

const char* Name(LoadError error) {
    switch (error) {
        case LoadError::Unknown:
            return "UNKNOWN";
        case LoadError::InitializeFailed:
            return "INITIALIZE_FAILED";
        case LoadError::InternalError:
            return "INTERNAL_ERROR";
        case LoadError::InvalidArgument:
            return "INVALID_ARGUMENT";
        case LoadError::NoFill:
            return "NO_FILL";
        case LoadError::Timeout:
            return "TIMEOUT";
    }
    return "UNKNOWN";
}

const char* Name(ShowError error) {
    switch (error) {
        case ShowError::Unknown:
            return "UNKNOWN";
        case ShowError::NotInitialized:
            return "NOT_INITIALIZED";
        case ShowError::NotReady:
            return "NOT_READY";
        case ShowError::VideoPlayerError:
            return "VIDEO_PLAYER_ERROR";
        case ShowError::InvalidArgument:
            return "INVALID_ARGUMENT";
        case ShowError::NoConnection:
            return "NO_CONNECTION";
        case ShowError::AlreadyShowing:
            return "ALREADY_SHOWING";
        case ShowError::InternalError:
            return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}

// Gives back the tickets still held: ads loaded but not shown, and banners. An ad already passed
// to Show has left loaded_ and is not discarded here.
Advertisement::~Advertisement() {
    if (AdBackend* backend = backend_.get()) {
        for (auto& [placement, ticket] : loaded_) backend->Discard(ticket);
        for (auto& [placement, ticket] : banners_) backend->Discard(ticket);
    }
}

bool Advertisement::isInitialized() const {
    AdBackend* backend = backend_.get();
    return backend && backend->initialized(Network::B);
}

bool Advertisement::isSupported() const {
    AdBackend* backend = backend_.get();
    return backend && backend->supported();
}

// Without a backend nothing is stored and the listener is not called.
void Advertisement::Initialize(const std::string& gameId, bool testMode,
                               WeakLink<InitializationListener> listener) {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    gameId_ = gameId;
    testMode_ = testMode;
    backend->Initialize(Network::B, [listener](std::optional<std::string> error) {
        // The link is resolved when the answer arrives, since the listener may have been destroyed
        // in the meantime.
        InitializationListener* l = listener.get();
        if (!l) return;
        if (error) {
            // Whatever went wrong, the kind is InternalError; only the message tells failures
            // apart.
            l->OnInitializationFailed(InitializationError::InternalError, *error);
        } else {
            l->OnInitializationComplete();
        }
    });
}

void Advertisement::Load(const std::string& placementId, WeakLink<LoadListener> listener) {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    // The callback below uses this and the raw backend pointer, so the flag that expires with this
    // object goes along to LoadedWhileAlive.
    std::weak_ptr<bool> alive = life_;
    backend->Load(
        Network::B, PlacementFormat(placementId), placementId,
        LoadedWhileAlive(
            alive, *backend,
            [this, backend, placementId, listener](int ticket, std::optional<std::string> error) {
                // One loaded ad per placement.
                if (!error) KeepTicket(loaded_, placementId, ticket, *backend);
                // The ticket is filed before this point, even if the listener is gone, so a
                // listener may call Show straight from OnAdsAdLoaded.
                LoadListener* l = listener.get();
                if (!l) return;
                if (error) {
                    l->OnAdsFailedToLoad(placementId, LoadError::NoFill, *error);
                } else {
                    l->OnAdsAdLoaded(placementId);
                }
            }));
}

void Advertisement::Show(const std::string& placementId, WeakLink<ShowListener> listener) {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    auto it = loaded_.find(placementId);
    // The end test must precede the use of it->second. A ticket that exists but is not ready stays
    // in loaded_, so a later Show can try it again.
    if (!isInitialized() || it == loaded_.end() || !backend->IsReady(it->second)) {
        // A missing start-up takes precedence: before it, the kind is NotInitialized whether or
        // not the placement has a ticket.
        ShowError kind = isInitialized() ? ShowError::NotReady : ShowError::NotInitialized;
        // Handed to Defer instead of called here, which keeps the rule that listeners hear back
        // later and not from inside Show.
        backend->Defer([listener, placementId, kind] {
            if (ShowListener* l = listener.get()) {
                l->OnAdsShowFailure(placementId, kind,
                                    "Placement " + placementId + " is not ready");
            }
        });
        return;
    }
    // Copied first, because erasing invalidates the iterator. With the entry gone before the ad
    // opens, a second Show of the placement fails as NotReady until another load succeeds.
    int ticket = it->second;
    loaded_.erase(it);
    bool rewarded = PlacementFormat(placementId) == Format::Rewarded;
    AdBackend::ShowEvents events;
    events.opened = [listener, placementId] {
        if (ShowListener* l = listener.get()) l->OnAdsShowStart(placementId);
    };
    events.clicked = [listener, placementId] {
        if (ShowListener* l = listener.get()) l->OnAdsShowClick(placementId);
    };
    events.closed = [listener, placementId, rewarded](bool earned) {
        // Only a rewarded ad closed without its reward is Skipped: rewarded with earned false
        // gives Skipped, rewarded with earned true gives Completed, and an interstitial gives
        // Completed for either value.
        ShowCompletionState state =
            !rewarded || earned ? ShowCompletionState::Completed : ShowCompletionState::Skipped;
        if (ShowListener* l = listener.get()) l->OnAdsShowComplete(placementId, state);
    };
    events.failed = [listener, placementId](const std::string& error) {
        if (ShowListener* l = listener.get()) {
            l->OnAdsShowFailure(placementId, ShowError::VideoPlayerError, error);
        }
    };
    backend->Show(ticket, std::move(events));
}

void Advertisement::LoadBanner(const std::string& placementId, BannerLoadOptions options) {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    std::weak_ptr<bool> alive = life_;
    // The format is fixed here and not taken from the name, so "rewarded_strip" is still loaded as
    // a banner.
    backend->Load(Network::B, Format::Banner, placementId,
                  LoadedWhileAlive(alive, *backend,
                                   [this, backend, placementId, options = std::move(options)](
                                       int ticket, std::optional<std::string> error) {
                                       if (error) {
                                           if (options.errorCallback) options.errorCallback(*error);
                                           return;
                                       }
                                       // Filed before loadCallback runs, so that callback may call
                                       // ShowBanner at once.
                                       KeepTicket(banners_, placementId, ticket, *backend);
                                       if (options.loadCallback) options.loadCallback();
                                   }));
}

// Returns without calling any of the callbacks if the placement has no loaded banner. The position
// is read now; a later SetBannerPosition counts from the next ShowBanner.
void Advertisement::ShowBanner(const std::string& placementId, BannerOptions options) {
    AdBackend* backend = backend_.get();
    auto it = banners_.find(placementId);
    if (!backend || it == banners_.end()) return;
    // The backend knows two places only, so the three bottom positions and Center all become
    // Bottom.
    bool top = bannerPosition_ == BannerPosition::TopLeft ||
               bannerPosition_ == BannerPosition::TopCenter ||
               bannerPosition_ == BannerPosition::TopRight;
    // Filled by position: show, click, hide. BannerOptions declares them as click, hide, show, so
    // the two orders must not be mixed up.
    AdBackend::BannerEvents events{std::move(options.showCallback),
                                   std::move(options.clickCallback),
                                   std::move(options.hideCallback)};
    if (backend->ShowBanner(it->second, top ? BannerPlace::Top : BannerPlace::Bottom,
                            std::move(events))) {
        // Remembered only when the backend accepts; after a refusal HideBanner still refers to the
        // banner shown before.
        shownBanner_ = placementId;
    }
}

// The ticket stays in banners_, so the same banner can be shown again without another load.
void Advertisement::HideBanner() {
    AdBackend* backend = backend_.get();
    auto it = banners_.find(shownBanner_);
    if (backend && it != banners_.end()) backend->HideBanner(it->second);
}

}  // namespace eng::ads::netb
