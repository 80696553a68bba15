#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ads/AdBackend.h"
#include "platform/ads/Signal.h"
#include "platform/ads/WeakLink.h"

// The client of ad network C, a mediation network: an initialised event, interstitial and
// rewarded ads by ad unit with their events, and an event dispatcher that takes one event
// serialised as a JSON object of texts ({"name": ..., "adUnitId": ..., ...}) and raises it
// as if the network had reported it.
namespace eng::ads::netc {

struct SdkConfiguration {
    bool isSuccessfullyInitialized = false;
    std::string countryCode;
};

struct AdInfo {
    std::string adUnitIdentifier;
    std::string placement;
    std::string networkName;
    double revenue = 0;
};

struct ErrorInfo {
    int code = 0;
    std::string message;
};

struct Reward {
    std::string label;
    int amount = 0;
};

struct FormatEvents {
    Signal<const std::string&, const AdInfo&> OnAdLoadedEvent;
    Signal<const std::string&, const ErrorInfo&> OnAdLoadFailedEvent;
    Signal<const std::string&, const AdInfo&> OnAdDisplayedEvent;
    Signal<const std::string&, const AdInfo&> OnAdClickedEvent;
    Signal<const std::string&, const AdInfo&> OnAdHiddenEvent;
    Signal<const std::string&, const ErrorInfo&, const AdInfo&> OnAdDisplayFailedEvent;
};

struct RewardedEvents : FormatEvents {
    Signal<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;
    Signal<const std::string&, const Reward&, const AdInfo&> OnAdReceivedRewardEvent;
};

class MediationSdk {
  public:
    explicit MediationSdk(WeakLink<AdBackend> backend) : backend_(std::move(backend)) {}
    ~MediationSdk();
    MediationSdk(const MediationSdk&) = delete;
    MediationSdk& operator=(const MediationSdk&) = delete;

    Signal<const SdkConfiguration&> OnSdkInitializedEvent;
    FormatEvents Interstitial;
    RewardedEvents Rewarded;

    void InitializeSdk();
    void LoadInterstitial(const std::string& adUnitId) { Load(Format::Interstitial, adUnitId); }
    bool IsInterstitialReady(const std::string& adUnitId) const;
    void ShowInterstitial(const std::string& adUnitId) { Show(Format::Interstitial, adUnitId); }
    void LoadRewardedAd(const std::string& adUnitId) { Load(Format::Rewarded, adUnitId); }
    bool IsRewardedAdReady(const std::string& adUnitId) const;
    void ShowRewardedAd(const std::string& adUnitId) { Show(Format::Rewarded, adUnitId); }

    // The event dispatcher. Returns false (and raises nothing) for a text that is not a JSON
    // object of texts with a known "name".
    bool ForwardEvent(const std::string& serialized);

  private:
    using Key = std::pair<Format, std::string>;
    void Load(Format format, const std::string& adUnitId);
    void Show(Format format, const std::string& adUnitId);
    bool Ready(Format format, const std::string& adUnitId) const;
    FormatEvents& EventsOf(Format format);

    WeakLink<AdBackend> backend_;
    std::map<Key, int> loaded_;  // ticket of each ready ad
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace eng::ads::netc
