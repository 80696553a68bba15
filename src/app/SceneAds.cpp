/*
 * Wires the ad scheduler to the scene and, when ads are asked for, to three network adapters
 * served by one HouseAds layer. BuildAds registers the test panels, connects the reward popup,
 * settles the failure settings and creates the layer; BuildAdapters then gives each adapter a link
 * to that layer and its unit names, and hands the adapters to the ADManager. Without an ADManager
 * or ad options it stops early, and no adapters are built.
 */
#include <string>

#include "ads/ADManager.h"
#include "ads/AdsGameMobile.h"
#include "ads/MediationAdManager.h"
#include "ads/VideoAdManager.h"
#include "app/Scene.h"
#include "app/SceneKit.h"
#include "app/SceneParts.h"
#include "app/Style.h"
#include "platform/Prefs.h"
#include "platform/Templates.h"
#include "platform/ads/HouseAds.h"
#include "ui/BackControl.h"
#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

namespace app {

using namespace kit;
namespace s = style;

namespace {

// Network C's test-mode stub panels: a full-canvas panel with a title, a close button and,
// for the rewarded one, a status line and a reward button. The adapter finds them by name.
eng::Object& StubPanel(eng::Object& root, const std::string& title) {
    root.set_pivot({0, 0});
    root.SetSize(root.engine().canvasSize());
    AddImage(root, "rect", eng::Color::Rgb(60, 20, 70), true);  // an ad hides all beneath it
    eng::Object& card = Anchored(root, "StubCard", {0.5f, 0.5f}, {0, 0}, {900, 900});
    AddImage(card, "panel", s::kPanel);
    AddLabel(Anchored(card, "StubTitle", {0.5f, 1}, {0, -170}, {840, 260}), title, 46, s::kText,
             eng::TextAlign::Center, true);
    eng::Object& close = Anchored(card, "StubClose", {0.5f, 0}, {0, 120}, {400, 120});
    // No action is set here; the adapter looks for the name StubClose, so renaming the object
    // would break that link.
    eng::Button& closeButton = AddButton(close, "button", s::kButtonRed, nullptr);
    TextChild(close, "Text", "CLOSE", 52, s::kText, true);
    root.AddBehaviour<BackControl>().button = eng::Ref<eng::Button>(closeButton);
    return card;
}

void RegisterStubTemplates(eng::Engine& engine) {
    eng::Templates& t = engine.templates();
    // One check stands for both templates, as they are added together; building another scene in
    // the same engine keeps those it has.
    if (t.Get("test")) return;
    t.Add("", "test", [](eng::Object& root) { StubPanel(root, "Network C test interstitial"); });
    t.Add("", "testR", [](eng::Object& root) {
        // StubPanel gives back its card so that the rewarded panel can add a status line and a
        // reward button above CLOSE.
        eng::Object& card = StubPanel(root, "Network C test rewarded ad");
        AddLabel(Anchored(card, "StubStatus", {0.5f, 0.5f}, {0, 40}, {840, 120}),
                 "Press REWARD, then CLOSE, to be rewarded", 28, s::kTextDim);
        eng::Object& reward = Anchored(card, "StubReward", {0.5f, 0}, {0, 280}, {400, 120});
        AddButton(reward, "button", s::kButton, nullptr);
        TextChild(reward, "Text", "REWARD", 52, s::kText, true);
    });
}

template <class T>
T& AdapterObject(eng::Engine& engine, eng::Object& parent, const std::string& name) {
    return engine.CreateObject(name, &parent).AddBehaviour<T>();
}

void BuildAdapters(eng::Engine& engine, ADManager& ads, eng::ads::HouseAds& house, bool debug) {
    eng::Object& root = engine.CreateObject("AdNetworks");
    // All three adapters share this one link, so the layer must exist before they do.
    eng::ads::WeakLink<eng::ads::AdBackend> backend(house);

    AdsGameMobile& a = AdapterObject<AdsGameMobile>(engine, root, "AdsGameMobile");
    a.backend = backend;
    a.testMode = false;
    a.bannerAds = false;  // the scheduler asks for the banner
    a.intertitialAds = true;
    a.rewardVideoAds = true;
    a.rewardInterAds = false;
    a.NetBannerANDROIDS = "house-a-banner-android";
    a.NetBannerIOS = "house-a-banner-ios";
    a.NetIntertitialANDROID = "house-a-interstitial-android";
    a.NetIntertitialIOS = "house-a-interstitial-ios";
    a.NetRewardVideoANDROID = "house-a-rewarded-android";
    a.NetRewardVideoIOS = "house-a-rewarded-ios";
    a.NetRewardInterANDROID = "house-a-rewarded-interstitial-android";
    a.NetRewardInterIOS = "house-a-rewarded-interstitial-ios";

    VideoAdManager& b = AdapterObject<VideoAdManager>(engine, root, "VideoAdManager");
    b.backend = backend;
    b._androidGameId = "house-b-android";
    b._iOSGameId = "house-b-ios";

    MediationAdManager& c = AdapterObject<MediationAdManager>(engine, root, "MediationAdManager");
    c.backend = backend;
    c.AndroidUnitID = "house-c-interstitial-android";
    c.IOSUnitID = "house-c-interstitial-ios";
    c.AndroidRewardUnitID = "house-c-rewarded-android";
    c.IOSRewardUnitID = "house-c-rewarded-ios";
    // Both templates must be registered by now; BuildAds does that before anything else.
    c.test = engine.templates().Get("test");
    c.testR = engine.templates().Get("testR");
    c.testMode = debug;  // the stub panels come with the debugging aids

    // Set last, once each adapter has its backend and unit names.
    ads.gameMobile = eng::Ref<AdsGameMobile>(a);
    ads.videoManager = eng::Ref<VideoAdManager>(b);
    ads.mediationManager = eng::Ref<MediationAdManager>(c);
}

}  // namespace

void BuildAds(eng::Engine& engine, SceneRefs& refs, const SceneOptions& options) {
    RegisterStubTemplates(engine);
    ADManager* ads = engine.FindFirst<ADManager>();
    if (!ads) return;
    ads->sliderScript = eng::Ref<SliderScript>(refs.sliderScript);
    ads->rewardPopUp = eng::Ref<RewardPopUp>(refs.rewardPopUp);
    // The popup and its button are optional. The listener is added even when the scene has no
    // networks, and its reference is tested at each press in case the ADManager has gone.
    if (refs.rewardPopUp && refs.rewardPopUp->claimButton) {
        eng::Ref<ADManager> scheduler(ads);
        refs.rewardPopUp->claimButton->AddListener([scheduler] {
            if (scheduler) scheduler->StartRewardAD();
        });
    }
    if (!options.ads) return;
    eng::ads::HouseAdSettings settings = *options.ads;
    // Follows the debug option whatever the caller's settings say; settings is a copy, so options
    // stays as it was.
    settings.showUnitId = options.debug;
    // A failure setting kept in the preferences store adds to the command line's.
    if (engine.prefs().HasKey("adsFault")) {
        const std::string stored = engine.prefs().GetString("adsFault");
        // ParseFaults writes into the same settings, which is why this comes before HouseAds is
        // created from them. A stored value that cannot be parsed costs a warning, not the scene.
        if (std::string error = eng::ads::ParseFaults(stored, settings); !error.empty()) {
            eng::Log::Warning("adsFault: " + error);
        }
    }
    // Created after the canvas and so drawn over the game, but before the debug layer, which stays
    // on top.
    eng::Object& layer = engine.CreateObject("HouseAds");
    layer.set_pivot({0, 0});
    layer.SetSize(engine.canvasSize());
    layer.set_localPosition({0, 0, 0});
    eng::ads::HouseAds& house = layer.AddBehaviour<eng::ads::HouseAds>(settings);
    BuildAdapters(engine, *ads, house, options.debug);
}

}  // namespace app
