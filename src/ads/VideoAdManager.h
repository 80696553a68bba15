#pragma once
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/ads/AdBackend.h"
#include "platform/ads/NetworkB.h"
#include "platform/ads/WeakLink.h"

// The adapter of ad network B: a game id and named placements. It starts the network on
// creation, keeps the interstitial placement loaded, shows it when the scheduler asks, serves
// the banner placement, reports to the scheduler (ready, show finished, reward earned,
// banner failed) and closes the reward popup after any show that earned no reward.
class VideoAdManager : public eng::Behaviour,
                       public eng::ads::netb::InitializationListener,
                       public eng::ads::netb::LoadListener,
                       public eng::ads::netb::ShowListener {
  public:
    // The network's client library is served by this backend (a scene value).
    eng::ads::WeakLink<eng::ads::AdBackend> backend;

    std::string _androidGameId;
    std::string _iOSGameId;
    bool _testMode = true;
    std::string _gameId;
    std::string _androidAdUnitId = "Interstitial_Android";
    std::string _androidBannerAdUnitId = "Banner_Android";
    std::string _iOsAdUnitId = "Interstitial_iOS";
    std::string _iOsBannerAdUnitId = "Banner_iOS";
    std::string _androidRewardedAdUnitId = "Rewarded_Android";
    std::string _iOsRewardedAdUnitId = "Rewarded_iOS";
    std::string _adUnitId;
    std::string _bannerAdUnitId;
    std::string _rewardedAdUnitId;
    eng::ads::netb::BannerPosition _bannerPosition = eng::ads::netb::BannerPosition::BottomCenter;

    void InitializeAds();
    void LoadAd();
    void ShowAd();
    void LoadAdR();
    void ShowAdR();
    void LoadBanner();
    void ShowBannerAd();
    void HideBannerAd();

    void OnInitializationComplete() override;
    void OnInitializationFailed(eng::ads::netb::InitializationError error,
                                const std::string& message) override;
    void OnAdsAdLoaded(const std::string& placementId) override;
    void OnAdsFailedToLoad(const std::string& placementId, eng::ads::netb::LoadError error,
                           const std::string& message) override;
    void OnAdsShowFailure(const std::string& placementId, eng::ads::netb::ShowError error,
                          const std::string& message) override;
    void OnAdsShowStart(const std::string& placementId) override;
    void OnAdsShowClick(const std::string& placementId) override;
    void OnAdsShowComplete(const std::string& placementId,
                           eng::ads::netb::ShowCompletionState state) override;

    eng::ads::netb::Advertisement* network() const { return network_.get(); }

  protected:
    void Awake() override;
    void Start() override;

  private:
    void OnBannerLoaded();
    void OnBannerError(const std::string& message);

    std::unique_ptr<eng::ads::netb::Advertisement> network_;
};
