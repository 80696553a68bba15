/*
 * Offers the ad backend in the shape of one network's SDK: a MobileAds object for start-up, ad
 * objects handed out by a load, and banner views. Each ad or view works through a backend ticket,
 * and backend events are raised again as its own. Callbacks that touch an object are tied to a
 * life token, so an answer that comes after the object is gone is dropped. A full-screen ad keeps
 * one ticket for life, while a banner view takes a new one with each successful load. Without a
 * backend, requests return with no answer.
 */
#include "platform/ads/NetworkA.h"

#include <utility>

namespace eng::ads::neta {

namespace {

constexpr const char* kHouseAdapter = "HouseAds";

}  // namespace

void MobileAds::SetRequestConfiguration(RequestConfiguration configuration) {
    configuration_ = std::move(configuration);
}

void MobileAds::Initialize(std::function<void(const InitializationStatus&)> done) {
    AdBackend* backend = backend_.get();
    if (!backend) return;
    backend->Initialize(Network::A, Guarded(life_, [done](std::optional<std::string> error) {
                            InitializationStatus status;
                            // A failed start-up still calls done: the failure is told as a
                            // NotReady state with the error as its description.
                            status[kHouseAdapter] =
                                error ? AdapterStatus{AdapterState::NotReady, *error}
                                      : AdapterStatus{AdapterState::Ready, "Ready"};
                            if (done) done(status);
                        }));
}

// ---- full-screen ads ----

void FullScreenAd::Load(MobileAds& network, Format format, const std::string& unitId,
                        const AdRequest& /*request*/, LoadCallback done) {
    AdBackend* backend = network.backend();
    if (!backend) return;
    MobileAds* owner = &network;
    // No ad object exists yet, so the token is that of MobileAds; the raw owner pointer is used
    // only while that token is alive.
    std::weak_ptr<bool> alive = network.alive();
    backend->Load(Network::A, format, unitId,
                  LoadedWhileAlive(alive, *backend,
                                   [owner, format, unitId, done = std::move(done)](
                                       int ticket, std::optional<std::string> error) {
                                       if (error) {
                                           if (done) done(nullptr, AdError{*error});
                                           return;
                                       }
                                       // The ad is created only after a successful load, so it has
                                       // a ticket from the start. Ownership passes to done; with
                                       // no callback the ad dies here, and its destructor hands
                                       // the ticket back.
                                       auto ad = std::make_unique<FullScreenAd>(*owner, format,
                                                                                unitId, ticket);
                                       if (done) done(std::move(ad), std::nullopt);
                                   }));
}

FullScreenAd::FullScreenAd(MobileAds& network, Format format, std::string unitId, int ticket)
    : network_(network), format_(format), unitId_(std::move(unitId)), ticket_(ticket) {}

FullScreenAd::~FullScreenAd() {
    Destroy();
}

bool FullScreenAd::CanShowAd() const {
    AdBackend* backend = network_.backend();
    // IsReady turns false once the ad has been shown, so an ad can be offered only once.
    return !destroyed_ && backend && backend->IsReady(ticket_);
}

void FullScreenAd::Show(std::function<void(Reward)> onReward) {
    AdBackend* backend = network_.backend();
    // Only a destroyed ad is stopped here. A second Show still reaches the backend, and HouseAds
    // answers a used ticket with the failed event.
    if (!backend || destroyed_) return;
    AdBackend::ShowEvents events;
    events.opened = Guarded(life_, [this] { OnAdFullScreenContentOpened.Raise(); });
    events.impression = Guarded(life_, [this] { OnAdImpressionRecorded.Raise(); });
    events.paid = Guarded(life_, [this](long long micros, const std::string& currency) {
        OnAdPaid.Raise(AdValue{micros, currency});
    });
    events.clicked = Guarded(life_, [this] { OnAdClicked.Raise(); });
    // The reward reaches whoever asked for it, even if the ad object is replaced meanwhile.
    events.rewardEarned = [onReward] {
        if (onReward) onReward(Reward{"house", 1});
    };
    // The backend's rewarded flag is dropped, since the reward has its own callback above.
    events.closed = Guarded(life_, [this](bool) { OnAdFullScreenContentClosed.Raise(); });
    events.failed = Guarded(life_, [this](const std::string& error) {
        OnAdFullScreenContentFailed.Raise(AdError{error});
    });
    backend->Show(ticket_, std::move(events));
}

void FullScreenAd::Destroy() {
    if (destroyed_) return;
    // The flag makes Destroy run once, so the destructor does not discard the ticket again after
    // an explicit call.
    destroyed_ = true;
    if (AdBackend* backend = network_.backend()) backend->Discard(ticket_);
}

ResponseInfo FullScreenAd::GetResponseInfo() const {
    // Ticket 7, for example, gives "house-7".
    return ResponseInfo{"house-" + std::to_string(ticket_), kHouseAdapter};
}

// ---- banners ----

BannerView::BannerView(MobileAds& network, std::string unitId, AdSize /*size*/, AdPosition position)
    : network_(network), unitId_(std::move(unitId)), position_(position) {}

BannerView::~BannerView() {
    Destroy();
}

void BannerView::LoadAd(const AdRequest& /*request*/) {
    AdBackend* backend = network_.backend();
    if (!backend) return;
    // The answer writes into this view, so here the token is the view's own and not that of
    // MobileAds.
    std::weak_ptr<bool> alive = life_;
    backend->Load(Network::A, Format::Banner, unitId_,
                  LoadedWhileAlive(alive, *backend,
                                   [this, backend](int ticket, std::optional<std::string> error) {
                                       if (error) {
                                           OnBannerAdLoadFailed.Raise(AdError{*error});
                                           return;
                                       }
                                       // The old ad is given up only now that its successor has
                                       // arrived; a failed load leaves it in place. The new ticket
                                       // is stored before the event, so a listener may call Show
                                       // at once, and the new banner stays unseen until someone
                                       // does.
                                       if (ticket_) backend->Discard(ticket_);
                                       ticket_ = ticket;
                                       OnBannerAdLoaded.Raise();
                                   }));
}

void BannerView::Show() {
    AdBackend* backend = network_.backend();
    // A ticket of 0 means nothing is loaded, so showing before a load has finished does nothing
    // and is not remembered.
    if (!backend || !ticket_) return;
    backend->ShowBanner(ticket_,
                        position_ == AdPosition::Top ? BannerPlace::Top : BannerPlace::Bottom, {});
}

void BannerView::Hide() {
    if (AdBackend* backend = network_.backend(); backend && ticket_) backend->HideBanner(ticket_);
}

// Unlike a full-screen ad, the view can be used again afterwards: it gets a fresh token and a
// ticket of 0, so a later LoadAd starts anew.
void BannerView::Destroy() {
    life_ = std::make_shared<bool>(true);  // answers to earlier loads are dropped
    if (AdBackend* backend = network_.backend(); backend && ticket_) backend->Discard(ticket_);
    ticket_ = 0;
}

}  // namespace eng::ads::neta
