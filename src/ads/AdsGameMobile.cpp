/*
 * Takes each full-screen ad of network A round a loop of request, load, show and reload. Start
 * builds the client and makes the first requests; a full-screen request hands Load a slot, a text
 * table and a unit id, and Load empties the slot and fills it when the network answers. The show
 * methods use what the slot holds at that moment, and the handlers on a loaded ad repeat the
 * request after it closes or fails to open. A banner has no such loop and is shown as soon as it
 * loads. The scheduler is reached through ADManager::instance, tested for null at each use.
 */
#include "ads/AdsGameMobile.h"

#include <cctype>
#include <utility>

#include "ads/ADManager.h"
#include "platform/Prefs.h"
#include "platform/ads/AdTypes.h"

namespace neta = eng::ads::neta;
using eng::ads::Format;

eng::Ref<AdsGameMobile> AdsGameMobile::instance_;

// Load and the event handlers keep references to a Texts, so each one passed to them must last as
// long as they do, as the constants at the end of the file do.
struct AdsGameMobile::Texts {
    const char* requesting;
    const char* loading;
    const char* failedToLoad;
    const char* loaded;
    const char* paid;  // "{0}" the value, "{1}" the currency
    const char* impression;
    const char* clicked;
    const char* opened;
    const char* closed;
    const char* failedToOpen;
};

namespace {

const AdsGameMobile::Texts* TextsFor(Format format);

bool IsDeviceId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        // Lowercase a to f fails too. The cast is needed because std::isdigit is undefined for a
        // negative char.
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    }
    return true;
}

// Replaces the first "{0}" and the first "{1}"; a missing key is skipped. With 1200 and "EUR",
// "Rewarded ad paid {0} {1}." becomes "Rewarded ad paid 1200 EUR."
std::string Fill(std::string text, long long value, const std::string& currency) {
    auto put = [&](const std::string& key, const std::string& with) {
        if (size_t at = text.find(key); at != std::string::npos) text.replace(at, key.size(), with);
    };
    put("{0}", std::to_string(value));
    put("{1}", currency);
    return text;
}

}  // namespace

// Members are destroyed in reverse order of declaration and network_ is declared last, so without
// these resets the client would go first.
AdsGameMobile::~AdsGameMobile() {
    // The ads go back to the network before the network's client does.
    bannerView.reset();
    interstitialAd.reset();
    rewardedAd.reset();
    rewardedInterstitialAd.reset();
}

// The order matters: the client must exist before it is configured, and the test unit ids must be
// in their fields before the requests at the end read them. Those requests do not wait for the
// initialization callback.
void AdsGameMobile::Start() {
    if (!instance_) {
        instance_ = eng::Ref<AdsGameMobile>(this);
    } else {
        engine().Destroy(gameObject());  // the first one serves; this start-up still runs
    }
    network_ = std::make_unique<neta::MobileAds>(backend);
    network_->SetiOSAppPauseOnBackground(true);
    ApplyRequestConfiguration();
    if (testMode) UseTestUnitIds();
    eng::Ref<AdsGameMobile> self(this);
    network_->Initialize([self](const neta::InitializationStatus& status) {
        if (self) self->OnInitialized(status);
    });
    if (bannerAds) RequestBannerAd();
    if (intertitialAds) RequestAndLoadInterstitialAd();
    if (rewardVideoAds) RequestAndLoadRewardedAd();
    if (rewardInterAds) RequestAndLoadRewardedInterstitialAd();
}

void AdsGameMobile::ApplyRequestConfiguration() {
    neta::RequestConfiguration config;
    config.tagForChildDirectedTreatment = neta::ChildDirected::Unspecified;
    config.testDeviceIds.push_back("SIMULATOR");
    std::string device = engine().prefs().GetString("adTestDeviceId");
    // An empty preference is passed over silently; a malformed one is logged and left out, and the
    // rest of the configuration still applies.
    if (IsDeviceId(device)) {
        config.testDeviceIds.push_back(device);
    } else if (!device.empty()) {
        eng::Log::Warning("adTestDeviceId is not 32 uppercase hexadecimal digits; not registered");
    }
    network_->SetRequestConfiguration(std::move(config));
}

void AdsGameMobile::UseTestUnitIds() {
    eng::ads::TestUnitIds ids;
    // A parse error is logged but does not end the method: the ids present after it are still
    // applied.
    std::string error =
        eng::ads::TestUnitIds::Parse(engine().prefs().GetString("adTestUnitIds"), ids);
    if (!error.empty()) eng::Log::Warning("adTestUnitIds: " + error);
    using eng::ads::Os;
    // Overwrites a field only when the preference names an id for that format and system, so a
    // partial list leaves the other fields with their scene values.
    auto take = [&](std::string& field, Format format, Os os) {
        std::string id = ids.Get(format, os);
        if (!id.empty()) field = id;
    };
    take(NetBannerANDROIDS, Format::Banner, Os::Android);
    take(NetBannerIOS, Format::Banner, Os::Ios);
    take(NetIntertitialANDROID, Format::Interstitial, Os::Android);
    take(NetIntertitialIOS, Format::Interstitial, Os::Ios);
    take(NetRewardVideoANDROID, Format::Rewarded, Os::Android);
    take(NetRewardVideoIOS, Format::Rewarded, Os::Ios);
    take(NetRewardInterANDROID, Format::RewardedInterstitial, Os::Android);
    take(NetRewardInterIOS, Format::RewardedInterstitial, Os::Android);  // one id for both
    if (ids.empty())
        eng::Log::Warning("Test mode without adTestUnitIds: the scene's unit ids stay");
}

// One adapter in any state but NotReady is enough to set NetAReady: with one ready and one not,
// the flag is set. Nothing here clears it again, and an empty status leaves it as it was.
void AdsGameMobile::OnInitialized(const neta::InitializationStatus& status) {
    for (const auto& [name, adapter] : status) {
        if (adapter.state == neta::AdapterState::NotReady) {
            eng::Log::Info("Adapter: " + name + " not ready.");
        } else {
            eng::Log::Info("Adapter: " + name + " is initialized.");
            if (ADManager* ads = ADManager::instance.get()) ads->NetAReady = true;
        }
    }
}

void AdsGameMobile::PrintStatus(const std::string& message) {
    eng::Log::Info(message);
}

// ---- banner ----

void AdsGameMobile::RequestBannerAd() {
    PrintStatus("Requesting Banner ad.");
    if (bannerView) DestroyBannerAd();
    if (!network_) return;
    bannerView = std::make_unique<neta::BannerView>(*network_, NetBannerANDROIDS,
                                                    neta::AdSize::Banner, neta::AdPosition::Bottom);
    // The handler belongs to the view it shows, so it captures the plain pointer and not the
    // bannerView member, which a later request replaces.
    neta::BannerView* view = bannerView.get();
    view->OnBannerAdLoaded.Add([view] { view->Show(); });
    // The retry goes through the scheduler's StartBannerAd after 10 seconds, not straight back to
    // RequestBannerAd. Without a scheduler there is no retry.
    view->OnBannerAdLoadFailed.Add([](const neta::AdError&) {
        if (ADManager* ads = ADManager::instance.get()) {
            ads->Invoke("StartBannerAd", 10.0, [ads] { ads->StartBannerAd(); });
        }
    });
    // Loading comes last so that both handlers are in place before a result can arrive.
    view->LoadAd(neta::AdRequest{});
}

void AdsGameMobile::DestroyBannerAd() {
    bannerView.reset();
}

void AdsGameMobile::DestroyInterstitialAd() {
    interstitialAd.reset();
}

// ---- full-screen formats ----

void AdsGameMobile::RequestAndLoadInterstitialAd() {
    Load(Format::Interstitial, interstitialAd, *TextsFor(Format::Interstitial),
         NetIntertitialANDROID);
}

void AdsGameMobile::RequestAndLoadRewardedAd() {
    Load(Format::Rewarded, rewardedAd, *TextsFor(Format::Rewarded), NetRewardVideoANDROID);
}

void AdsGameMobile::RequestAndLoadRewardedInterstitialAd() {
    Load(Format::RewardedInterstitial, rewardedInterstitialAd,
         *TextsFor(Format::RewardedInterstitial), NetRewardInterANDROID);
}

void AdsGameMobile::Load(Format format, std::unique_ptr<neta::FullScreenAd>& slot,
                         const Texts& texts, const std::string& unitId) {
    PrintStatus(texts.requesting);
    // The old ad is dropped before the new one is asked for, so the slot stays empty while the
    // load runs and the show methods find nothing to show.
    slot.reset();
    eng::Log::Info(texts.loading);
    if (!network_) return;
    neta::AdRequest request;
    if (format == Format::RewardedInterstitial) request.keywords.push_back("block-puzzle");
    eng::Ref<AdsGameMobile> self(this);
    neta::FullScreenAd::Load(
        *network_, format, unitId, request,
        [self, &slot, &texts](std::unique_ptr<neta::FullScreenAd> ad,
                              std::optional<neta::AdError> error) {
            // This test must come first: slot refers to a member of the object, so it may be
            // touched only while that object exists.
            if (!self) return;
            if (!ad || error) {
                // The error can be absent when no ad came, hence the empty text. The slot stays
                // empty after a failure, and no retry is started here.
                eng::Log::Error(std::string(texts.failedToLoad) + (error ? error->ToString() : ""));
                return;
            }
            // The response is read before the move, which leaves ad null; the handlers are then
            // registered through the slot for the same reason.
            eng::Log::Info(texts.loaded + ad->GetResponseInfo().ToString());
            slot = std::move(ad);
            self->RegisterEventHandlers(*slot, texts);
        });
}

void AdsGameMobile::ShowAd() {
    if (interstitialAd && interstitialAd->CanShowAd()) {
        eng::Log::Info("Showing interstitial ad.");
        interstitialAd->Show();
    } else {
        eng::Log::Error("Interstitial ad is not ready yet.");
    }
}

// The callback runs when the network grants the reward, not when the ad closes. If no ad can be
// shown the method returns silently and completeMethod is not called.
void AdsGameMobile::ShowRewardedAd(Complete completeMethod) {
    if (!rewardedAd || !rewardedAd->CanShowAd()) return;
    rewardedAd->Show([completeMethod](neta::Reward) {
        // Calling an empty std::function throws, so a caller may pass none.
        if (completeMethod) completeMethod();
    });
}

// Follows the same rules as ShowRewardedAd, on its own slot.
void AdsGameMobile::ShowRewardedInterstitialAd(Complete completeMethod) {
    if (!rewardedInterstitialAd || !rewardedInterstitialAd->CanShowAd()) return;
    rewardedInterstitialAd->Show([completeMethod](neta::Reward) {
        if (completeMethod) completeMethod();
    });
}

void AdsGameMobile::RegisterEventHandlers(neta::FullScreenAd& ad, const Texts& texts) {
    Format format = ad.format();
    ad.OnAdPaid.Add(
        [&texts](neta::AdValue v) { eng::Log::Info(Fill(texts.paid, v.value, v.currencyCode)); });
    ad.OnAdImpressionRecorded.Add([&texts] { eng::Log::Info(texts.impression); });
    ad.OnAdClicked.Add([&texts] { eng::Log::Info(texts.clicked); });
    ad.OnAdFullScreenContentOpened.Add([&texts] { eng::Log::Info(texts.opened); });
    // Reloading replaces (and destroys) the ad whose event this is: nothing touches it after.
    auto reload = [this, format] {
        // The format picks the request that refills the slot this ad came from. That request ends
        // in Load, which registers handlers on the new ad, so the loop goes on.
        if (format == Format::Interstitial) RequestAndLoadInterstitialAd();
        if (format == Format::Rewarded) RequestAndLoadRewardedAd();
        if (format == Format::RewardedInterstitial) RequestAndLoadRewardedInterstitialAd();
    };
    ad.OnAdFullScreenContentClosed.Add([&texts, format, reload] {
        eng::Log::Info(texts.closed);
        reload();
        // The rewarded formats stop here and leave the scheduler's adplaying flag unchanged.
        if (format != Format::Interstitial) return;
        if (ADManager* ads = ADManager::instance.get()) ads->adplaying = false;
    });
    ad.OnAdFullScreenContentFailed.Add([&texts, reload](const neta::AdError& error) {
        eng::Log::Error(texts.failedToOpen + error.ToString());
        reload();
    });
}

namespace {

// The texts are matched to the members of Texts by position, so the order must stay the same in
// all three tables. The paid text needs both placeholders for Fill.
constexpr AdsGameMobile::Texts kInterstitial{
    "Requesting Interstitial ad.",
    "Loading the interstitial ad.",
    "interstitial ad failed to load an ad with error : ",
    "Interstitial ad loaded with response : ",
    "Interstitial ad paid {0} {1}.",
    "Interstitial ad recorded an impression.",
    "Interstitial ad was clicked.",
    "Interstitial ad full screen content opened.",
    "Interstitial ad full screen content closed.",
    "Interstitial ad failed to open full screen content with error : "};

constexpr AdsGameMobile::Texts kRewarded{
    "Requesting Rewarded ad.",
    "Loading the rewarded ad.",
    "Rewarded ad failed to load an ad with error : ",
    "Rewarded ad loaded with response : ",
    "Rewarded ad paid {0} {1}.",
    "Rewarded ad recorded an impression.",
    "Rewarded ad was clicked.",
    "Rewarded ad full screen content opened.",
    "Rewarded ad full screen content closed.",
    "Rewarded ad failed to open full screen content with error : "};

constexpr AdsGameMobile::Texts kRewardedInterstitial{
    "Requesting Rewarded Interstitial ad.",
    "Loading the rewarded interstitial ad.",
    "rewarded interstitial ad failed to load an ad with error : ",
    "Rewarded interstitial ad loaded with response : ",
    "Rewarded interstitial ad paid {0} {1}.",
    "Rewarded interstitial ad recorded an impression.",
    "Rewarded interstitial ad was clicked.",
    "Rewarded interstitial ad full screen content opened.",
    "Rewarded interstitial ad full screen content closed.",
    "Rewarded interstitial ad failed to open full screen content with error : "};

// Any format without a table of its own gets the interstitial texts, so the result is never null
// and callers dereference it directly.
const AdsGameMobile::Texts* TextsFor(Format format) {
    if (format == Format::Rewarded) return &kRewarded;
    if (format == Format::RewardedInterstitial) return &kRewardedInterstitial;
    return &kInterstitial;
}

}  // namespace
