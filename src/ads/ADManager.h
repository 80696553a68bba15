#pragma once
#include <array>
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"

// The ad scheduler: decides when an advertisement is shown and which network serves it.
// It owns no network code; the network adapters report their readiness through its flags.
class ADManager : public eng::Behaviour {
public:
    static eng::Ref<ADManager> instance;

    bool NetBReady = false;
    bool NetAReady = false;
    bool NetCReady = false;
    bool canGetReward = false;
    bool CurrentLvlAdShown = true;
    float timePassed = 0;
    eng::Ref<eng::Button> startButton;
    eng::Ref<eng::Button> playAgainButton;
    int currentScoreForAd = 0;
    bool FirstAd = true;
    bool adplaying = false;
    std::array<float, 7> timeThresolds{0, 0, 185, 150, 150, 215, 215};
    std::array<int, 7> scorethresholds{0, 0, 900, 800, 700, 1200, 1200};
    int adind = 0;
    bool hasNetworks = false;  // the scene has ad network adapters that will report readiness

    void StartBannerAd();
    void StartInterstitialAd();
    void LevelStarted(int lvl);
    void EnablePlay();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;

private:
    int ThresholdIndex() const;
    bool HandOffInterstitial(int network);
};
