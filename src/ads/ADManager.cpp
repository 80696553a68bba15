#include "ads/ADManager.h"

#include "platform/Prefs.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"

eng::Ref<ADManager> ADManager::instance;

void ADManager::Awake() {
    engine().prefs().DeleteKey("UnfocusTime");
    instance = eng::Ref<ADManager>(this);
}

void ADManager::Start() {
    eng::Log::Info("StartCalled");
    Invoke("StartBannerAd", 1.0, [this] { StartBannerAd(); });
    currentScoreForAd = engine().prefs().GetInt("currentScoreForAd", 0);
}

void ADManager::OnApplicationQuit() { engine().prefs().DeleteKey("UnfocusTime"); }

void ADManager::StartBannerAd() {
    eng::Log::Info("StartBannerCalled");
    int drawn = engine().random().Range(0, 2);
    if (drawn == 1 && NetBReady) return;
    if (drawn == 0 && NetAReady) return;
    // Without any network in the scene nothing will ever become ready: stop asking.
    if (!hasNetworks) return;
    eng::Log::Info("StartBannerCalled");
    Invoke("StartBannerAd", 1.0, [this] { StartBannerAd(); });
}

int ADManager::ThresholdIndex() const {
    int level = GameManager::Level();
    return level <= 6 ? (level < 0 ? 0 : level) : 6;
}

void ADManager::Update() {
    if (CurrentLvlAdShown) return;
    timePassed += engine().time().deltaTime;
    int i = ThresholdIndex();
    if (currentScoreForAd < scorethresholds[i] && timePassed < timeThresolds[i]) return;
    if (GameUI* ui = GameManager::GameUi()) ui->AdbreakUI(true);
    CurrentLvlAdShown = true;
    engine().prefs().SetInt("currentScoreForAd", 0);
    Invoke("StartInterstitialAd", 2.0, [this] { StartInterstitialAd(); });
}

bool ADManager::HandOffInterstitial(int network) {
    bool ready = network == 0 ? NetAReady : network == 1 ? NetBReady : NetCReady;
    if (!ready) return false;
    adplaying = true;
    adind++;
    return true;
}

void ADManager::StartInterstitialAd() {
    int n = adind % 3;
    if (!HandOffInterstitial(n) && hasNetworks) {
        Invoke("StartInterstitialAd", 0.5, [this] { StartInterstitialAd(); });
    }
    GameUI* ui = GameManager::GameUi();
    if (GameManager::isDebug() && ui && ui->deBugPanel && ui->deBugPanel->childCount() > 0) {
        if (auto* label = ui->deBugPanel->child(0)->GetBehaviour<eng::Label>()) {
            label->text = "AD Ind = " + std::to_string(adind % 3);
        }
    }
    if (ui) ui->AdbreakUI(false);
    if (FirstAd) {
        FirstAd = false;
        if (GameManager::Level() >= 2) CurrentLvlAdShown = false;
    } else {
        LevelStarted(GameManager::Level());
    }
}

void ADManager::LevelStarted(int /*lvl*/) {
    if (GameManager::Level() < 2) return;
    timePassed = 0;
    currentScoreForAd = 0;
    engine().prefs().SetInt("currentScoreForAd", 0);
    CurrentLvlAdShown = false;
}

void ADManager::EnablePlay() {
    if (startButton) startButton->set_interactable(true);
    if (GameUI* ui = GameManager::GameUi(); ui && ui->PlayButtonLoading) {
        ui->PlayButtonLoading->gameObject().SetActive(false);
    }
}
