#pragma once
#include "game_fixture.h"

#include "ads/ADManager.h"
#include "ads/AdsGameMobile.h"
#include "ads/MediationAdManager.h"
#include "ads/VideoAdManager.h"
#include "platform/ads/HouseAdPanel.h"
#include "platform/ads/HouseAds.h"

// The whole scene with its three ad networks served by the house ads, fast enough for tests:
// start-up and loads take a few frames, a full-screen ad counts down 5 seconds.
class AdsFixture : public GameFixture {
  protected:
    void SetUp() override {
        engine.log().SetEcho(false);
        app::SceneOptions options;
        options.debug = debug;
        eng::ads::HouseAdSettings settings;
        settings.initSeconds = 0.1;
        settings.loadSeconds = 0.2;
        settings.countdownSeconds = 5;
        for (auto [network, faults] : faults) settings.of(network) = faults;
        options.ads = settings;
        enginetest::UseMemoryServices(engine);
        app::BuildScene(engine, options);
        player = &engine.CreateObject("Player").AddBehaviour<app::Player>();
        engine.StepFrames(3);
    }

    bool debug = false;
    std::vector<std::pair<eng::ads::Network, eng::ads::Faults>> faults;

    ADManager& ads() { return *ADManager::instance; }
    eng::ads::HouseAds& house() { return *engine.FindFirst<eng::ads::HouseAds>(); }
    eng::ads::HouseAdPanel* topAd() {
        auto panels = house().panels();
        return panels.empty() ? nullptr : panels.back();
    }

    // All three networks started and their first ads loaded.
    void WaitForNetworks() {
        Await([&] { return ads().NetAReady && ads().NetBReady && ads().NetCReady; }, 120,
              "the three ad networks");
        engine.StepSeconds(0.5);
    }

    // The network of the ad that came up in front.
    std::optional<eng::ads::Network> ShownNetwork(int frames = 30) {
        if (!StepUntil([&] { return topAd() != nullptr; }, frames)) return std::nullopt;
        return topAd()->setup().network;
    }

    // Ends a round on a checkerboard no square fits, and waits for the end screen.
    void EndRound() {
        SetBoard(Checkerboard());
        StartRound();
        if (topAd()) CloseTopAd();
        DealSquares();
        board().FetchIfCanPlaceInBlocks();
        Await([&] { return ui().endPanel()->activeSelf(); }, 600, "the end screen");
    }

    // Sits the countdown out, then presses the close control like a player.
    void CloseTopAd() {
        Await([&] { return topAd() != nullptr; }, 1, "an ad in front");
        Await([&] { return topAd()->countdownDone(); }, 60 * 6, "the ad's countdown");
        player->Click(topAd()->closeButton()->gameObject());
        app::PlayOut(engine, *player);
        engine.StepSeconds(0.5);  // the network loads its next ad
    }
};
