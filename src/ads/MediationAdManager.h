#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Templates.h"
#include "platform/ads/AdBackend.h"
#include "platform/ads/NetworkC.h"
#include "platform/ads/WeakLink.h"

// The adapter of ad network C, a mediation network: starts the network, keeps an
// interstitial loaded with an exponential back-off on load failures, shows it when the
// scheduler asks, and reports back (ready, interstitial hidden, reward received). In test
// mode it also puts up its own stub panels, which play the network's events through the
// network's event dispatcher.
//
// The stub templates hold, somewhere under their root, objects named "StubTitle" (a label),
// "StubClose" (a button) and, for the rewarded one, "StubStatus" (a label) and "StubReward"
// (a button).
class MediationAdManager : public eng::Behaviour {
  public:
    using EventProps = std::vector<std::pair<std::string, std::string>>;  // in member order

    // The network's client library is served by this backend (a scene value).
    eng::ads::WeakLink<eng::ads::AdBackend> backend;

    std::string adUnitId;
    std::string rAdUnitId;
    std::string AndroidUnitID;
    std::string IOSUnitID;
    std::string AndroidRewardUnitID;
    std::string IOSRewardUnitID;
    const eng::Template* test = nullptr;
    const eng::Template* testR = nullptr;
    bool testMode = false;
    int retryAttempt = 0;

    void InitializeInterstitialAds();
    void LoadInterstitial();
    void ShowLoadInterstitial();
    void LoadRewardedAd();
    void ShowLoadRewardedAd();
    void ShowStubInterstitial(const std::string& adUnitIdentifier, const std::string* placement);
    void ShowStubRewardedAd(const std::string& adUnitIdentifier, const std::string* placement);
    EventProps CreateBaseEventPropsDictionary(const std::string& eventName,
                                              const std::string& adUnitId,
                                              const std::string* placement) const;

    // The stored JSON form of a property set: one object, members in order, all texts.
    static std::string Serialize(const EventProps& props);
    eng::ads::netc::MediationSdk* network() const { return network_.get(); }

  protected:
    void Start() override;

  private:
    struct StubRewarded {
        std::string adUnitId;
        bool grantedReward = false;
    };
    void OnLoadFailed(const char* operation, void (MediationAdManager::*load)());
    void Dispatch(const EventProps& props);

    std::unique_ptr<eng::ads::netc::MediationSdk> network_;
};
