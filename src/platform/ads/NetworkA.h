/*
 * Declares a client in which MobileAds holds the weak link to the backend and the request
 * settings, while each FullScreenAd and BannerView keeps a reference to it, so it must outlive
 * them. A full-screen ad only comes into being through a load and arrives in the callback; a
 * banner is constructed first, asked to load afterwards and answers through its own signals. The
 * three classes carry a shared life flag of which a pending callback can hold a weak copy.
 */
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdBackend.h"
#include "platform/ads/AdTypes.h"
#include "platform/ads/Signal.h"
#include "platform/ads/WeakLink.h"

// The client of ad network A: request configuration, start-up with a status per mediation
// adapter, banner views, and interstitial, rewarded and rewarded-interstitial ads that are
// loaded by unit id and shown once. Every answer comes later, on the main loop.
namespace eng::ads::neta {

enum class ChildDirected { Unspecified, True, False };

struct RequestConfiguration {
    // The default keeps "not stated" apart from an explicit False, so an untouched configuration
    // makes no claim either way.
    ChildDirected tagForChildDirectedTreatment = ChildDirected::Unspecified;
    std::vector<std::string> testDeviceIds;
};

enum class AdapterState { NotReady, Ready };
struct AdapterStatus {
    AdapterState state = AdapterState::NotReady;
    std::string description;
};
using InitializationStatus = std::map<std::string, AdapterStatus>;

struct AdRequest {
    std::vector<std::string> keywords;
};

struct AdError {
    std::string message;
    std::string ToString() const { return "AdError: " + message; }
};

struct ResponseInfo {
    std::string responseId;
    std::string adapter;
    std::string ToString() const { return "{ id: " + responseId + ", adapter: " + adapter + " }"; }
};

struct AdValue {
    // Divide by 1,000,000 for whole units: 1250000 with "EUR" is 1.25 euros.
    long long value = 0;  // micros of the currency
    std::string currencyCode;
};

struct Reward {
    std::string type;
    double amount = 0;
};

enum class AdSize { Banner };
enum class AdPosition { Bottom, Top };

class MobileAds {
  public:
    explicit MobileAds(WeakLink<AdBackend> backend) : backend_(std::move(backend)) {}

    void SetRequestConfiguration(RequestConfiguration configuration);
    const RequestConfiguration& requestConfiguration() const { return configuration_; }
    void SetiOSAppPauseOnBackground(bool pause) { pauseOnBackground_ = pause; }
    bool iOSAppPauseOnBackground() const { return pauseOnBackground_; }
    void Initialize(std::function<void(const InitializationStatus&)> done);

    // Null once the backend behaviour is destroyed, so test it on each use instead of keeping the
    // pointer for a later callback.
    AdBackend* backend() const { return backend_.get(); }
    // A weak copy does not prolong the flag's life; a deferred callback tests it before it touches
    // this object.
    std::weak_ptr<bool> alive() const { return life_; }

  private:
    WeakLink<AdBackend> backend_;
    RequestConfiguration configuration_;
    bool pauseOnBackground_ = false;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

// One full-screen ad of a format, from a load that succeeded. It can be shown once.
class FullScreenAd {
  public:
    using LoadCallback = std::function<void(std::unique_ptr<FullScreenAd>, std::optional<AdError>)>;
    // Static because there is no ad object before the load succeeds. The callback owns the ad it
    // receives: unless it moves the pointer elsewhere, the ad is destroyed when the callback
    // returns.
    static void Load(MobileAds& network, Format format, const std::string& unitId,
                     const AdRequest& request, LoadCallback done);

    FullScreenAd(MobileAds& network, Format format, std::string unitId, int ticket);
    ~FullScreenAd();
    // A copy would carry the same ticket and share the same life flag.
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    Signal<AdValue> OnAdPaid;
    Signal<> OnAdImpressionRecorded;
    Signal<> OnAdClicked;
    Signal<> OnAdFullScreenContentOpened;
    Signal<> OnAdFullScreenContentClosed;
    Signal<AdError> OnAdFullScreenContentFailed;

    Format format() const { return format_; }
    const std::string& unitId() const { return unitId_; }
    bool CanShowAd() const;
    // The empty default means no handler was given; calling an empty std::function throws, so it
    // has to be tested first.
    void Show(std::function<void(Reward)> onReward = {});  // the reward only for rewarded formats
    void Destroy();
    ResponseInfo GetResponseInfo() const;

  private:
    MobileAds& network_;
    Format format_;
    std::string unitId_;
    int ticket_;
    bool destroyed_ = false;
    // Declared last and therefore destroyed first, so weak copies read as expired before the other
    // members go.
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

class BannerView {
  public:
    BannerView(MobileAds& network, std::string unitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    Signal<> OnBannerAdLoaded;
    Signal<AdError> OnBannerAdLoadFailed;

    const std::string& unitId() const { return unitId_; }
    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

  private:
    MobileAds& network_;
    std::string unitId_;
    AdPosition position_;
    // Set after construction, unlike a FullScreenAd's ticket, because a banner exists before its
    // first load.
    int ticket_ = 0;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace eng::ads::neta
