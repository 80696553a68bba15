#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/ads/AdBackend.h"
#include "platform/ads/NetworkA.h"
#include "platform/ads/WeakLink.h"

// The adapter of ad network A: configures and starts the network once, keeps one loaded ad
// of each full-screen format, shows banners and full-screen ads when the scheduler asks,
// reloads a format after each show, and reports to the scheduler (ready, interstitial
// closed, reward earned, banner failed).
//
// Settings of the installation, read from the preferences store at start: the developer's
// test device ("adTestDeviceId", 32 uppercase hexadecimal digits) and the network's
// published test unit ids ("adTestUnitIds", as "interstitial=ID,rewarded=ID,ios.banner=ID").
class AdsGameMobile : public eng::Behaviour {
  public:
    using Complete = std::function<void()>;
    struct Texts;  // the log texts of one full-screen format

    static AdsGameMobile* Instance() { return instance_.get(); }
    ~AdsGameMobile() override;

    // The network's client library is served by this backend (a scene value).
    eng::ads::WeakLink<eng::ads::AdBackend> backend;

    std::unique_ptr<eng::ads::neta::BannerView> bannerView;
    std::unique_ptr<eng::ads::neta::FullScreenAd> interstitialAd;
    std::unique_ptr<eng::ads::neta::FullScreenAd> rewardedAd;
    std::unique_ptr<eng::ads::neta::FullScreenAd> rewardedInterstitialAd;
    bool testMode = false;
    bool bannerAds = false;
    std::string NetBannerIOS;
    std::string NetBannerANDROIDS;
    bool intertitialAds = false;
    std::string NetIntertitialIOS;
    std::string NetIntertitialANDROID;
    bool rewardVideoAds = false;
    std::string NetRewardVideoIOS;
    std::string NetRewardVideoANDROID;
    bool rewardInterAds = false;
    std::string NetRewardInterIOS;
    std::string NetRewardInterANDROID;

    void RequestBannerAd();
    void RequestAndLoadInterstitialAd();
    void ShowAd();
    void RequestAndLoadRewardedAd();
    void ShowRewardedAd(Complete completeMethod);
    void RequestAndLoadRewardedInterstitialAd();
    void ShowRewardedInterstitialAd(Complete completeMethod);
    void ShowInterstitialAd() { ShowAd(); }
    void DestroyBannerAd();
    void DestroyInterstitialAd();
    void PrintStatus(const std::string& message);

    eng::ads::neta::MobileAds* network() const { return network_.get(); }

  protected:
    void Start() override;

  private:
    void ApplyRequestConfiguration();
    void UseTestUnitIds();
    void OnInitialized(const eng::ads::neta::InitializationStatus& status);
    void Load(eng::ads::Format format, std::unique_ptr<eng::ads::neta::FullScreenAd>& slot,
              const Texts& texts, const std::string& unitId);
    void RegisterEventHandlers(eng::ads::neta::FullScreenAd& ad, const Texts& texts);

    static eng::Ref<AdsGameMobile> instance_;
    std::unique_ptr<eng::ads::neta::MobileAds> network_;
};
