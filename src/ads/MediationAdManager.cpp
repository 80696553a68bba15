/*
 * Ties network C's events to reloads and to the scheduler, and plays stub ads in test mode. Start
 * subscribes to the initialization event, whose handler marks the network ready, hooks up both
 * formats and loads the first interstitial. From then on a hidden ad or a failed display loads the
 * next one, while a failed load waits for a delay set by the shared retryAttempt. The stub panels
 * build their events as ordered key and value pairs, which Dispatch turns into JSON and forwards
 * to the network client.
 */
#include "ads/MediationAdManager.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ads/ADManager.h"
#include "platform/Widgets.h"

namespace netc = eng::ads::netc;

namespace {

// A named object of the stub's own tree: each stub finds its own parts, even with two up.
eng::Object* FindIn(eng::Object& root, const std::string& name) {
    if (root.name() == name) return &root;
    // The search goes depth first: of two objects with the same name, the one in the earlier
    // child's branch wins, even if the other is nearer the root.
    for (eng::Object* c : root.children()) {
        if (eng::Object* hit = FindIn(*c, name)) return hit;
    }
    return nullptr;
}

// Gives null when the name is not found, so callers test each part before using it and a template
// may lack some of them.
template <class T>
T* PartOf(eng::Object& root, const std::string& name) {
    eng::Object* o = FindIn(root, name);
    return o ? o->GetBehaviour<T>() : nullptr;
}

}  // namespace

void MediationAdManager::Start() {
    adUnitId = AndroidUnitID;  // the Android build
    rAdUnitId = AndroidRewardUnitID;
    network_ = std::make_unique<netc::MediationSdk>(backend);
    // Subscribed before InitializeSdk, so the event cannot come before its handler.
    network_->OnSdkInitializedEvent.Add([this](const netc::SdkConfiguration&) {
        if (ADManager* ads = ADManager::instance.get()) ads->NetCReady = true;
        InitializeInterstitialAds();
    });
    network_->InitializeSdk();
}

// Hooks up the rewarded events as well as the interstitial ones. It uses network_, so it must not
// run before Start has created it.
void MediationAdManager::InitializeInterstitialAds() {
    netc::FormatEvents& i = network_->Interstitial;
    // A load of either format resets the shared counter, and with it the other format's back-off.
    i.OnAdLoadedEvent.Add([this](const std::string&, const netc::AdInfo&) { retryAttempt = 0; });
    i.OnAdLoadFailedEvent.Add([this](const std::string&, const netc::ErrorInfo&) {
        OnLoadFailed("LoadInterstitial", &MediationAdManager::LoadInterstitial);
    });
    i.OnAdDisplayedEvent.Add([](const std::string&, const netc::AdInfo&) {});
    i.OnAdClickedEvent.Add([](const std::string&, const netc::AdInfo&) {});
    i.OnAdHiddenEvent.Add([this](const std::string&, const netc::AdInfo&) {
        LoadInterstitial();
        if (ADManager* ads = ADManager::instance.get()) ads->adplaying = false;
    });
    i.OnAdDisplayFailedEvent.Add([this](const std::string&, const netc::ErrorInfo&,
                                        const netc::AdInfo&) { LoadInterstitial(); });

    netc::RewardedEvents& r = network_->Rewarded;
    r.OnAdLoadedEvent.Add([this](const std::string&, const netc::AdInfo&) { retryAttempt = 0; });
    r.OnAdLoadFailedEvent.Add([this](const std::string&, const netc::ErrorInfo&) {
        OnLoadFailed("LoadRewardedAd", &MediationAdManager::LoadRewardedAd);
    });
    r.OnAdDisplayedEvent.Add([](const std::string&, const netc::AdInfo&) {});
    r.OnAdClickedEvent.Add([](const std::string&, const netc::AdInfo&) {});
    r.OnAdRevenuePaidEvent.Add([](const std::string&, const netc::AdInfo&) {});
    r.OnAdHiddenEvent.Add([this](const std::string&, const netc::AdInfo&) { LoadRewardedAd(); });
    r.OnAdDisplayFailedEvent.Add([this](const std::string&, const netc::ErrorInfo&,
                                        const netc::AdInfo&) { LoadRewardedAd(); });
    r.OnAdReceivedRewardEvent.Add([](const std::string&, const netc::Reward&, const netc::AdInfo&) {
        if (ADManager* ads = ADManager::instance.get()) ads->GetReward();
    });
    LoadInterstitial();
}

// One counter for both formats: 2, 4, 8, 16, 32, then 64 seconds.
void MediationAdManager::OnLoadFailed(const char* operation, void (MediationAdManager::*load)()) {
    // Counting first makes the first delay 2 to the power 1, or 2 seconds; a seventh failure gives
    // min(7, 6) = 6 and stays at 64. If an interstitial load fails and then a rewarded one, they
    // wait 2 and 4 seconds.
    retryAttempt++;
    double delay = std::pow(2.0, std::min(retryAttempt, 6));
    Invoke(operation, delay, [this, load] { (this->*load)(); });
}

void MediationAdManager::LoadInterstitial() {
    network_->LoadInterstitial(adUnitId);
}
void MediationAdManager::LoadRewardedAd() {
    network_->LoadRewardedAd(rAdUnitId);
}

void MediationAdManager::ShowLoadInterstitial() {
    // An ad that is not ready is skipped without a new load. The stub depends on testMode alone,
    // so it appears whether or not a real ad was shown.
    if (network_->IsInterstitialReady(adUnitId)) network_->ShowInterstitial(adUnitId);
    if (testMode) ShowStubInterstitial(adUnitId, nullptr);
}

void MediationAdManager::ShowLoadRewardedAd() {
    if (network_->IsRewardedAdReady(rAdUnitId)) network_->ShowRewardedAd(rAdUnitId);
    if (testMode) ShowStubRewardedAd(rAdUnitId, nullptr);
}

// The name must stay the first pair, because ShowStubRewardedAd rewrites it by index. A null
// placement becomes an empty text.
MediationAdManager::EventProps MediationAdManager::CreateBaseEventPropsDictionary(
    const std::string& eventName, const std::string& unitId, const std::string* placement) const {
    return {{"name", eventName}, {"adUnitId", unitId}, {"placement", placement ? *placement : ""}};
}

std::string MediationAdManager::Serialize(const EventProps& props) {
    // ordered_json keeps the order of insertion, where plain nlohmann::json would sort the keys. A
    // repeated key keeps its first position and takes the last value.
    nlohmann::ordered_json event = nlohmann::ordered_json::object();
    for (const auto& [key, value] : props) event[key] = value;
    return event.dump();
}

void MediationAdManager::Dispatch(const EventProps& props) {
    // Before Start there is no client, and the event is dropped.
    if (network_) network_->ForwardEvent(Serialize(props));
}

void MediationAdManager::ShowStubInterstitial(const std::string& unitId,
                                              const std::string* placement) {
    if (!test) return;
    eng::Object& panel = engine().templates().Instantiate(*test);
    auto* title = PartOf<eng::Label>(panel, "StubTitle");
    auto* close = PartOf<eng::Button>(panel, "StubClose");
    if (title) title->text += ":\n" + unitId;
    EventProps hidden =
        CreateBaseEventPropsDictionary("OnInterstitialHiddenEvent", unitId, placement);
    eng::Ref<eng::Object> panelRef(panel);
    eng::Ref<MediationAdManager> self(this);
    if (close) {
        close->AddListener([self, panelRef, hidden] {
            // A click that finds the panel already destroyed does nothing, so it sends no further
            // hidden event.
            if (!panelRef || panelRef->destroyed()) return;
            // If the manager is gone the event is skipped, but the panel is still closed.
            if (self) self->Dispatch(hidden);
            panelRef->engine().Destroy(*panelRef);
        });
    }
    Dispatch(CreateBaseEventPropsDictionary("OnInterstitialDisplayedEvent", unitId, placement));
}

void MediationAdManager::ShowStubRewardedAd(const std::string& unitId,
                                            const std::string* placement) {
    if (!testR) return;
    eng::Object& panel = engine().templates().Instantiate(*testR);
    // Both button listeners outlive this call and share this state: the reward button sets the
    // flag and the close button reads it.
    auto state = std::make_shared<StubRewarded>(StubRewarded{unitId, false});
    auto* title = PartOf<eng::Label>(panel, "StubTitle");
    // Held as a Ref because the reward listener uses it later, unlike the title, which is used
    // only during this call.
    eng::Ref<eng::Label> status(PartOf<eng::Label>(panel, "StubStatus"));
    auto* close = PartOf<eng::Button>(panel, "StubClose");
    auto* reward = PartOf<eng::Button>(panel, "StubReward");
    if (title) title->text += ":\n" + unitId;
    EventProps base = CreateBaseEventPropsDictionary("", unitId, placement);
    eng::Ref<eng::Object> panelRef(panel);
    eng::Ref<MediationAdManager> self(this);
    if (close) {
        close->AddListener([self, panelRef, state, base] {
            if (!panelRef || panelRef->destroyed()) return;
            // The listener's captured base is const, so each click works on a copy.
            EventProps props = base;
            if (self && state->grantedReward) {
                props[0].second = "OnRewardedAdReceivedRewardEvent";
                // The reward members go into a separate copy so that the hidden event below does
                // not carry them. The reward event is sent first, then the hidden one.
                EventProps withReward = props;
                withReward.emplace_back("rewardLabel", "coins");
                withReward.emplace_back("rewardAmount", "5");
                self->Dispatch(withReward);
            }
            props[0].second = "OnRewardedAdHiddenEvent";
            if (self) self->Dispatch(props);
            panelRef->engine().Destroy(*panelRef);
        });
    }
    if (reward) {
        reward->AddListener([state, status] {
            // Pressing the button only sets the flag, so several presses still give one reward
            // event on closing, and closing without a press gives none.
            state->grantedReward = true;
            if (status) status->text = "Reward granted. Will send reward callback on ad close.";
        });
    }
    // The name is set on a copy, since base is the common start of all three events.
    EventProps displayed = base;
    displayed[0].second = "OnRewardedAdDisplayedEvent";
    Dispatch(displayed);
}
