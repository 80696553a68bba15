#pragma once
#include <array>
#include <chrono>
#include <string>

#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "platform/ads/AdTypes.h"

class AdsGameMobile;
class VideoAdManager;
class MediationAdManager;
class SliderScript;
class RewardPopUp;

// The ad scheduler: decides when an advertisement is shown and which network serves it.
// It owns no network code: the three adapters serve its requests and report back through
// its flags and GetReward.
class ADManager : public eng::Behaviour {
  public:
    static eng::Ref<ADManager> instance;

    eng::Ref<AdsGameMobile> gameMobile;
    eng::Ref<VideoAdManager> videoManager;
    eng::Ref<MediationAdManager> mediationManager;
    eng::Ref<SliderScript> sliderScript;
    eng::Ref<RewardPopUp> rewardPopUp;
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

    void StartBannerAd();
    void StartInterstitialAd();
    void StartRewardAD();
    void GetReward();
    void LevelStarted(int lvl);
    void EnablePlay();
    void showAdOnReFocus();
    void SaveUnfocusTime(std::chrono::system_clock::time_point date);
    bool TimePassedForAD() const;

    // The stored form of a moment: local ISO 8601 with seven fractional digits and the UTC
    // offset ("2024-05-01T14:03:07.1234567+02:00"), and back; an unreadable text gives none.
    static std::string RoundTripText(std::chrono::system_clock::time_point moment);
    static bool ParseRoundTrip(const std::string& text, std::chrono::system_clock::time_point& out);

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationQuit() override;

  private:
    int ThresholdIndex() const;
    // The network whose turn the interstitial is: A, B and C in rotation.
    eng::ads::Network InterstitialTurn() const;
    bool HasNetwork(eng::ads::Network network) const;
    bool HandOffInterstitial(eng::ads::Network network);
    void ShowAdIndex();
};
