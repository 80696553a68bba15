/*
 * Serves ad requests from a queue of timers that runs on unscaled time. Initialize and Load only
 * queue their answer, and Update delivers it once due; a load that succeeds files an ad under a
 * new ticket. Showing a full-screen ad removes it from the map and hands its data and events to a
 * HouseAdPanel, whereas a banner stays filed, with its strip, until Discard. The delay is taken
 * from the settings when a request is made, but the start-up and load switches are read when its
 * timer fires.
 */
#include "platform/ads/HouseAds.h"

#include <algorithm>
#include <utility>

#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "platform/ads/HouseAdPanel.h"

namespace eng::ads {

namespace {

constexpr float kBannerHeight = 150;
constexpr Color kBannerBack = Color::Rgb(250, 246, 236);
constexpr Color kBannerInk = Color::Rgb(30, 34, 52);
constexpr Color kBannerTag = Color::Rgb(236, 96, 96);

size_t Index(Network n) {
    // The enum's values index start_, which has three slots; a further network needs a larger
    // array there and in HouseAdSettings.
    return static_cast<size_t>(n);
}

}  // namespace

bool HouseAds::initialized(Network network) const {
    return start_[Index(network)] == Start::Ready;
}

void HouseAds::After(double seconds, std::function<void()> call) {
    // The running number keeps calls with the same due time in the order they were asked for. A
    // delay of 0 is due at the current clock, so it is picked up by the next pass over the timers.
    timers_.push_back({clock_ + seconds, timerOrder_++, std::move(call)});
}

void HouseAds::Update() {
    clock_ += engine().time().unscaledDeltaTime;
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->dueAt <= clock_ + 1e-9) {
            // Due timers are moved out before one of them runs, because a call may add to timers_
            // and so invalidate the iterators of this loop.
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    // Queue order is not due order: a load asked for at 0 with 0.5 s is due after a start-up asked
    // for at 0.1 with 0.25 s. If one long frame makes both due, the start-up still runs first.
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.dueAt != b.dueAt ? a.dueAt < b.dueAt : a.order < b.order;
    });
    // Calls may ask for more; those wait for the next frame at the earliest.
    for (Timer& t : due) t.call();
}

void HouseAds::Initialize(Network network, Done done) {
    After(settings.initSeconds, [this, network, done = std::move(done)] {
        Start& state = start_[Index(network)];
        // A network that is ready stays ready, even if its switch is turned on later; a failed one
        // is judged afresh at each request.
        if (state != Start::Ready) {
            state = settings.of(network).init ? Start::Failed : Start::Ready;
        }
        if (!done) return;
        if (state == Start::Ready) {
            done(std::nullopt);
        } else {
            done("house ads of network " + std::string(NetworkName(network)) + " are switched off");
        }
    });
}

void HouseAds::Load(Network network, Format format, const std::string& unitId, Loaded done) {
    After(settings.loadSeconds, [this, network, format, unitId, done = std::move(done)] {
        std::optional<std::string> error;
        // Checked when the timer fires, so with the default delays a load asked for together with
        // the start-up succeeds: the network is ready at 0.25 s and the load ends at 0.5 s.
        if (!initialized(network)) {
            error = "network " + std::string(NetworkName(network)) + " is not started";
        } else if (settings.of(network).load) {
            error = "no house ad to fill " + unitId;
        }
        if (error) {
            if (done) done(0, error);
            return;
        }
        // Tickets count from 1, which leaves 0 to mean no ad. The ad is filed before the callback
        // runs, so the callback may show it at once.
        int ticket = nextTicket_++;
        ads_[ticket] = Ad{network, format, unitId, {}, {}};
        if (done) done(ticket, std::nullopt);
    });
}

bool HouseAds::IsReady(int ticket) const {
    auto it = ads_.find(ticket);
    // A full-screen ad leaves the map when it is shown, so being found means not yet shown.
    // Banners are never reported as ready.
    return it != ads_.end() && it->second.format != Format::Banner;
}

Object& HouseAds::Layer(const std::string& name) {
    // Layers are made on first use and found again by name; panels() and banners() look up the
    // same names, so a rename has to cover them too.
    if (Object* layer = gameObject().FindChild(name)) return *layer;
    Object& layer = engine().CreateObject(name, &gameObject());
    layer.Stretch();
    // Banners under full-screen ads: a panel always covers the whole canvas.
    if (name == "Banners") layer.SetSiblingIndex(0);
    return layer;
}

void HouseAds::Show(int ticket, ShowEvents events) {
    auto it = ads_.find(ticket);
    if (it == ads_.end() || it->second.format == Format::Banner ||
        settings.of(it->second.network).show) {
        // The reason is chosen before the erase, which invalidates the iterator. A failed show
        // uses up a full-screen ad, so trying again takes a new load, but a banner passed here by
        // mistake stays filed.
        std::string why = it == ads_.end() ? "the ad is not loaded" : "the house ad did not open";
        if (it != ads_.end() && it->second.format != Format::Banner) ads_.erase(it);
        After(0, [failed = std::move(events.failed), why] {
            if (failed) failed(why);
        });
        return;
    }
    // The ad's data is copied out before its entry is erased.
    HouseAdPanel::Setup setup{it->second.network,        it->second.format,    it->second.unitId,
                              settings.countdownSeconds, settings.focusEvents, settings.showUnitId};
    ads_.erase(it);
    Object& panel = engine().CreateObject("HouseAd", &Layer("Panels"));
    panel.Stretch();
    panel.AddBehaviour<HouseAdPanel>(std::move(setup), std::move(events));
}

void HouseAds::Discard(int ticket) {
    auto it = ads_.find(ticket);
    // An unknown ticket is ignored. That includes a full-screen ad already in front: Show has
    // removed its entry, so its panel stays up.
    if (it == ads_.end()) return;
    if (Object* banner = it->second.banner.get()) engine().Destroy(*banner);
    ads_.erase(it);
}

Object& HouseAds::BuildBanner(const Ad& ad, BannerPlace place) {
    Object& strip = engine().CreateObject("HouseBanner", &Layer("Banners"));
    float y = place == BannerPlace::Bottom ? 0.0f : 1.0f;
    // A bottom strip spans 0 to 150 above the lower edge, a top one -150 to 0 below the upper
    // edge.
    float lo = place == BannerPlace::Bottom ? 0.0f : -kBannerHeight;
    strip.SetAnchors({0, y}, {1, y}, {0, lo}, {0, lo + kBannerHeight});
    strip.AddBehaviour<Image>("rect", kBannerBack);  // a tap on the banner stays on it
    Object& tag = engine().CreateObject("Tag", &strip);
    tag.SetAnchors({0, 0.5f}, {0, 0.5f}, {24, -40}, {124, 40});
    tag.AddBehaviour<Image>("button", kBannerTag);
    Object& tagText = engine().CreateObject("Text", &tag);
    tagText.Stretch();
    Label& tagLabel = tagText.AddBehaviour<Label>("AD", 40, Color{1, 1, 1, 1});
    tagLabel.bold = true;
    Object& text = engine().CreateObject("Text", &strip);
    text.SetAnchors({0, 0}, {1, 1}, {150, 0}, {-24, 0});
    Label& label = text.AddBehaviour<Label>(
        "Network " + std::string(NetworkName(ad.network)) + " banner  -  Block Puzzle", 44,
        kBannerInk);
    label.align = TextAlign::Left;
    return strip;
}

bool HouseAds::ShowBanner(int ticket, BannerPlace place, BannerEvents events) {
    auto it = ads_.find(ticket);
    if (it == ads_.end() || it->second.format != Format::Banner) return false;
    Ad& ad = it->second;
    // A strip that exists is switched on again where it stands; the place counts only when it is
    // built.
    if (Object* old = ad.banner.get()) {
        old->SetActive(true);
    } else {
        Object& strip = BuildBanner(ad, place);
        ad.banner = Ref<Object>(strip);
        strip.AddBehaviour<Button>().AddListener([this, ticket] {
            // Looks the ad up at each tap instead of keeping a reference, so the events of the
            // latest ShowBanner are used and a discarded ticket is harmless.
            auto found = ads_.find(ticket);
            if (found != ads_.end() && found->second.bannerEvents.clicked) {
                found->second.bannerEvents.clicked();
            }
        });
        EnsureTouchSize(strip, {kLeastTouchUnits, kLeastTouchUnits});
    }
    ad.bannerEvents = std::move(events);
    After(0, [this, ticket] {
        // The banner may have been discarded since the call was queued, so it is looked up again.
        auto found = ads_.find(ticket);
        if (found != ads_.end() && found->second.bannerEvents.shown)
            found->second.bannerEvents.shown();
    });
    return true;
}

void HouseAds::HideBanner(int ticket) {
    auto it = ads_.find(ticket);
    // A banner that was never shown has no strip, so hiding it does nothing and raises no event.
    if (it == ads_.end() || !it->second.banner) return;
    it->second.banner->SetActive(false);
    After(0, [this, ticket] {
        auto found = ads_.find(ticket);
        if (found != ads_.end() && found->second.bannerEvents.hidden)
            found->second.bannerEvents.hidden();
    });
}

std::vector<HouseAdPanel*> HouseAds::panels() const {
    std::vector<HouseAdPanel*> out;
    Object* layer = gameObject().FindChild("Panels");
    if (!layer) return out;
    for (Object* o : layer->children()) {
        if (o->destroyed()) continue;
        if (auto* panel = o->GetBehaviour<HouseAdPanel>(); panel && !panel->closed()) {
            out.push_back(panel);
        }
    }
    return out;
}

std::vector<Object*> HouseAds::banners() const {
    std::vector<Object*> out;
    Object* layer = gameObject().FindChild("Banners");
    if (!layer) return out;
    for (Object* o : layer->children()) {
        // Hidden strips stay in the layer but inactive, so they are left out here.
        if (!o->destroyed() && o->activeSelf()) out.push_back(o);
    }
    return out;
}

}  // namespace eng::ads
