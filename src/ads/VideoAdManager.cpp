/*
 * Ties one ad network's client to the game's ad flow. Awake chooses the placement ids, builds the
 * client and starts it; the other methods use those ids and that client, so they need Awake to
 * have run. Successful initialization marks the network ready on ADManager and requests the first
 * ad, and a finished show settles the reward or popup, clears adplaying and requests the next one.
 * Banners take their own path: a loaded banner is shown at once, and a failed one is handed back
 * to ADManager to start again. ADManager may be absent, so it is checked at each use.
 */
#include "ads/VideoAdManager.h"

#include "ads/ADManager.h"
#include "platform/Application.h"
#include "ui/RewardPopUp.h"

namespace netb = eng::ads::netb;

// The ids are settled before InitializeAds, because its completion leads to LoadAd, which reads
// _adUnitId. Any platform name other than exactly "iOS" takes the Android ids.
void VideoAdManager::Awake() {
    bool ios = engine().application().platform() == "iOS";
    _adUnitId = ios ? _iOsAdUnitId : _androidAdUnitId;
    _bannerAdUnitId = ios ? _iOsBannerAdUnitId : _androidBannerAdUnitId;
    _rewardedAdUnitId = ios ? _iOsRewardedAdUnitId : _androidRewardedAdUnitId;
    network_ = std::make_unique<netb::Advertisement>(backend);
    InitializeAds();
}

void VideoAdManager::Start() {
    // Needs the client made in Awake. Neither loading nor showing a banner passes a position, so
    // it is set here once.
    network_->SetBannerPosition(_bannerPosition);
}

void VideoAdManager::InitializeAds() {
    _gameId = _androidGameId;  // the Android build sends the Android game id on every device
    // When the client is already initialized or unsupported, no listener is handed over, so this
    // call leads to neither NetBReady nor a first load.
    if (!network_->isInitialized() && network_->isSupported()) {
        network_->Initialize(_gameId, _testMode,
                             eng::ads::WeakLink<netb::InitializationListener>(*this));
    }
}

void VideoAdManager::OnInitializationComplete() {
    eng::Log::Info("Vandrel Ads initialization complete.");
    // The flag means that the network is initialized, not that an ad is loaded: the first load is
    // only requested below.
    if (ADManager* ads = ADManager::instance.get()) ads->NetBReady = true;
    LoadAd();
}

void VideoAdManager::OnInitializationFailed(netb::InitializationError error,
                                            const std::string& message) {
    eng::Log::Info(std::string("Vandrel Ads Initialization Failed: ") + netb::Name(error) + " - " +
                   message);
}

void VideoAdManager::LoadAd() {
    eng::Log::Info("Loading Ad: " + _adUnitId);
    network_->Load(_adUnitId, eng::ads::WeakLink<netb::LoadListener>(*this));
}

void VideoAdManager::LoadAdR() {
    eng::Log::Info("Loading Ad: " + _rewardedAdUnitId);
    network_->Load(_rewardedAdUnitId, eng::ads::WeakLink<netb::LoadListener>(*this));
}

void VideoAdManager::ShowAd() {
    eng::Log::Info("Showing Ad: " + _adUnitId);
    network_->Show(_adUnitId, eng::ads::WeakLink<netb::ShowListener>(*this));
}

void VideoAdManager::ShowAdR() {
    eng::Log::Info("Showing Ad: " + _rewardedAdUnitId);
    network_->Show(_rewardedAdUnitId, eng::ads::WeakLink<netb::ShowListener>(*this));
}

void VideoAdManager::OnAdsAdLoaded(const std::string& /*placementId*/) {}

void VideoAdManager::OnAdsFailedToLoad(const std::string& placementId, netb::LoadError error,
                                       const std::string& message) {
    eng::Log::Info("Error loading Ad Unit: " + placementId + " - " + netb::Name(error) + " - " +
                   message);
}

void VideoAdManager::OnAdsShowFailure(const std::string& placementId, netb::ShowError error,
                                      const std::string& message) {
    eng::Log::Info("Error showing Ad Unit " + placementId + ": " + netb::Name(error) + " - " +
                   message);
}

void VideoAdManager::OnAdsShowStart(const std::string& /*placementId*/) {}
void VideoAdManager::OnAdsShowClick(const std::string& /*placementId*/) {}

void VideoAdManager::OnAdsShowComplete(const std::string& placementId,
                                       netb::ShowCompletionState state) {
    ADManager* ads = ADManager::instance.get();
    // Both conditions are needed for a reward. A rewarded ad that ends in another state, or an
    // interstitial watched to its end, goes to the other branch and closes the popup.
    if (placementId == _rewardedAdUnitId && state == netb::ShowCompletionState::Completed) {
        eng::Log::Info("Vandrel Ads Rewarded Ad Completed");
        if (ads) ads->GetReward();
    } else if (ads && ads->rewardPopUp) {
        ads->rewardPopUp->CloseClaim();
    }
    if (ads) ads->adplaying = false;
    LoadAd();
}

// ---- banner ----

void VideoAdManager::LoadBanner() {
    // The callbacks can run after this object is gone, so they hold a Ref and test it instead of
    // using a bare this.
    eng::Ref<VideoAdManager> self(this);
    network_->LoadBanner(_bannerAdUnitId, {[self] {
                                               if (self) self->OnBannerLoaded();
                                           },
                                           [self](const std::string& message) {
                                               if (self) self->OnBannerError(message);
                                           }});
}

void VideoAdManager::OnBannerLoaded() {
    eng::Log::Info("Banner loaded");
    ShowBannerAd();
}

void VideoAdManager::ShowBannerAd() {
    // Clicked, hidden and shown need nothing from the game.
    network_->ShowBanner(_bannerAdUnitId, {[] {}, [] {}, [] {}});
}

void VideoAdManager::OnBannerError(const std::string& message) {
    eng::Log::Info("Banner Error: " + message);
    // The retry goes through ADManager's StartBannerAd, not straight back to LoadBanner; without
    // an ADManager there is no retry.
    if (ADManager* ads = ADManager::instance.get()) {
        ads->Invoke("StartBannerAd", 10.0, [ads] { ads->StartBannerAd(); });
    }
}

void VideoAdManager::HideBannerAd() {
    network_->HideBanner();
}
