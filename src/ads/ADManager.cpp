/*
 * Decides when banner, interstitial and rewarded ads start and hands each to one of the networks
 * A, B and C. Update waits until the level's score or time threshold is reached, announces a break
 * and starts the interstitial two seconds later; adind says whose turn it is, and a network that
 * is present but not ready is tried again through Invoke. CurrentLvlAdShown holds back further
 * breaks until it is cleared, mostly by LevelStarted. Coming back after more than 20 seconds away
 * also starts an interstitial, measured from the moment kept in the "UnfocusTime" preference,
 * unless adplaying marks the focus change as an ad's own.
 */
#include "ads/ADManager.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "ads/AdsGameMobile.h"
#include "ads/MediationAdManager.h"
#include "ads/VideoAdManager.h"
#include "platform/Prefs.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/RewardPopUp.h"
#include "ui/SliderScript.h"

eng::Ref<ADManager> ADManager::instance;

namespace {

// Seven fractional digits: the stored moment's unit.
using Tick = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
constexpr auto kAwayForAd = std::chrono::seconds(20);

}  // namespace

void ADManager::Awake() {
    // A moment left by an earlier run that ended without OnApplicationQuit would otherwise count
    // as time away.
    engine().prefs().DeleteKey("UnfocusTime");
    instance = eng::Ref<ADManager>(this);
}

void ADManager::Start() {
    eng::Log::Info("StartCalled");
    Invoke("StartBannerAd", 1.0, [this] { StartBannerAd(); });
    currentScoreForAd = engine().prefs().GetInt("currentScoreForAd", 0);
}

void ADManager::OnApplicationQuit() {
    engine().prefs().DeleteKey("UnfocusTime");
}

void ADManager::StartBannerAd() {
    eng::Log::Info("StartBannerCalled");
    using eng::ads::Network;
    // Drawn again on each try, so when one network is not ready the next try may pick the other.
    const Network drawn = engine().random().Range(0, 2) == 1 ? Network::B : Network::A;
    if (drawn == Network::B && NetBReady && videoManager) {
        videoManager->LoadBanner();
        return;
    }
    if (drawn == Network::A && NetAReady && gameMobile) {
        gameMobile->bannerAds = true;
        gameMobile->RequestBannerAd();
        return;
    }
    // A scene without banner networks has nothing to wait for.
    if (!gameMobile && !videoManager) return;
    eng::Log::Info("StartBannerCalled");
    // Tried again every second until the network drawn is ready.
    Invoke("StartBannerAd", 1.0, [this] { StartBannerAd(); });
}

int ADManager::ThresholdIndex() const {
    int level = GameManager::Level();
    // Keeps the index within 0 to 6: level 9 uses 6 and level -1 uses 0. Both threshold tables
    // therefore need at least seven entries.
    return level <= 6 ? (level < 0 ? 0 : level) : 6;
}

void ADManager::Update() {
    // While this is set the time does not run on either, so timePassed counts only the time spent
    // waiting for a break.
    if (CurrentLvlAdShown) return;
    timePassed += engine().time().deltaTime;
    int i = ThresholdIndex();
    // Either threshold is enough: this waits only while both the score and the time are below
    // theirs.
    if (currentScoreForAd < scorethresholds[i] && timePassed < timeThresolds[i]) return;
    if (GameUI* ui = GameManager::GameUi()) ui->AdbreakUI(true);
    CurrentLvlAdShown = true;
    engine().prefs().SetInt("currentScoreForAd", 0);
    // The notice stays up for these two seconds; StartInterstitialAd takes it down.
    Invoke("StartInterstitialAd", 2.0, [this] { StartInterstitialAd(); });
}

eng::ads::Network ADManager::InterstitialTurn() const {
    constexpr eng::ads::Network kRotation[] = {eng::ads::Network::A, eng::ads::Network::B,
                                               eng::ads::Network::C};
    // In C++ the remainder of a negative number is negative, so 3 is added before the second
    // remainder: -1 gives 2, network C, and 4 gives 1, network B.
    return kRotation[((adind % 3) + 3) % 3];
}

// Tells whether the scene has the network at all; whether an ad is loaded is the matter of the
// Ready flags.
bool ADManager::HasNetwork(eng::ads::Network network) const {
    switch (network) {
        case eng::ads::Network::A:
            return static_cast<bool>(gameMobile);
        case eng::ads::Network::B:
            return static_cast<bool>(videoManager);
        case eng::ads::Network::C:
            return static_cast<bool>(mediationManager);
    }
    return false;
}

// True when the network took the interstitial; false when it has to be waited for.
bool ADManager::HandOffInterstitial(eng::ads::Network network) {
    using eng::ads::Network;
    if (network == Network::A && NetAReady && gameMobile) {
        // Set before the ad is shown, so that a focus change it causes is already known to be the
        // ad's.
        adplaying = true;
        gameMobile->ShowAd();
    } else if (network == Network::B && NetBReady && videoManager) {
        adplaying = true;
        videoManager->ShowAd();
    } else if (network == Network::C && NetCReady && mediationManager) {
        adplaying = true;
        mediationManager->ShowLoadInterstitial();
    } else {
        return false;
    }
    // Reached only after a hand-off, so a network that was not ready keeps its turn for the next
    // try.
    adind++;
    return true;
}

void ADManager::ShowAdIndex() {
    GameUI* ui = GameManager::GameUi();
    // The first child of the panel must carry a Label; without one nothing is written.
    if (!GameManager::isDebug() || !ui || !ui->deBugPanel || ui->deBugPanel->childCount() == 0)
        return;
    if (auto* label = ui->deBugPanel->child(0)->GetBehaviour<eng::Label>()) {
        label->text = "AD Ind = " + std::to_string(adind % 3);
    }
}

void ADManager::StartInterstitialAd() {
    // Read before the hand-off, which moves adind on: asked afterwards, InterstitialTurn would
    // name the next network.
    const eng::ads::Network turn = InterstitialTurn();
    // A network the scene does not have will never become ready: it is not waited for.
    if (!HandOffInterstitial(turn) && HasNetwork(turn)) {
        Invoke("StartInterstitialAd", 0.5, [this] { StartInterstitialAd(); });
    }
    ShowAdIndex();
    GameUI* ui = GameManager::GameUi();
    if (ui) ui->AdbreakUI(false);
    // The first ad leaves the time and score counts as they are, while later ones restart them
    // through LevelStarted. Below level 2 neither way clears CurrentLvlAdShown.
    if (FirstAd) {
        FirstAd = false;
        if (GameManager::Level() >= 2) CurrentLvlAdShown = false;
    } else {
        LevelStarted(GameManager::Level());
    }
}

void ADManager::StartRewardAD() {
    // Disabled at once, so that a second press cannot ask for another ad while this one is
    // awaited.
    if (rewardPopUp && rewardPopUp->claimButton) rewardPopUp->claimButton->set_interactable(false);
    // Allows one reward, which GetReward uses up.
    canGetReward = true;
    if (NetAReady && gameMobile) {
        adplaying = true;
        // The callback runs later, when the ad is done, so it tests the reference before using the
        // manager.
        eng::Ref<ADManager> self(this);
        gameMobile->ShowRewardedAd([self] {
            if (self) self->GetReward();
        });
        // A rewarded ad also counts as a turn, so the next interstitial goes to the following
        // network.
        adind++;
    } else if (gameMobile) {
        // Only network A gives rewarded ads. Without it in the scene there is no retry and no
        // reward.
        Invoke("StartRewardAD", 0.5, [this] { StartRewardAD(); });
    }
    ShowAdIndex();
}

void ADManager::GetReward() {
    // A callback that comes twice for one ad pays only once.
    if (!canGetReward) return;
    canGetReward = false;
    if (playAgainButton) playAgainButton->set_interactable(false);
    if (rewardPopUp) rewardPopUp->CloseClaim();
    if (sliderScript) sliderScript->ClaimReawwrd();
}

void ADManager::LevelStarted(int /*lvl*/) {
    // Uses the current level and ignores the argument. Below level 2 nothing is reset.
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

// ---- focus ----

void ADManager::OnApplicationFocus(bool focused) {
    // Focus lost to an ad does not mean that the player left. Dropping the stored moment keeps the
    // return from starting another ad.
    if (adplaying) {
        engine().prefs().DeleteKey("UnfocusTime");
        return;
    }
    if (!focused) {
        eng::Log::Info("Unfocus");
        // Holds Update back from starting a break while the player is away.
        CurrentLvlAdShown = true;
        SaveUnfocusTime(engine().Now());
        return;
    }
    if (TimePassedForAD()) {
        eng::Log::Info("focus");
        showAdOnReFocus();
    }
}

void ADManager::showAdOnReFocus() {
    eng::Log::Info("REFOCUS CALLED");
    StartInterstitialAd();
    // Restarts the counts here as well, because the first ad does not do so in
    // StartInterstitialAd.
    LevelStarted(GameManager::Level());
}

void ADManager::SaveUnfocusTime(std::chrono::system_clock::time_point date) {
    engine().prefs().SetString("UnfocusTime", RoundTripText(date));
}

bool ADManager::TimePassedForAD() const {
    const eng::Prefs& prefs = engine().prefs();
    if (!prefs.HasKey("UnfocusTime")) return false;
    std::chrono::system_clock::time_point away;
    // Text that cannot be read counts as no time away, so no ad is shown.
    if (!ParseRoundTrip(prefs.GetString("UnfocusTime"), away)) return false;
    // Now at the stored precision, so that exactly 20 seconds reads as exactly 20.
    auto now = std::chrono::floor<Tick>(engine().Now());
    return now - away > kAwayForAd;
}

std::string ADManager::RoundTripText(std::chrono::system_clock::time_point moment) {
    // floor rounds towards the past even before 1970, so the fraction below always lies between 0
    // and 9999999.
    auto ticks = std::chrono::floor<Tick>(moment);
    auto seconds = std::chrono::floor<std::chrono::seconds>(ticks);
    long long fraction = (ticks - seconds).count();
    std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is in seconds east of UTC. The sign is split off before dividing, so -210 minutes
    // prints as -03:30.
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[160];  // room for any int the compiler cannot rule out
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, fraction, sign, offset / 60, offset % 60);
    return text;
}

bool ADManager::ParseRoundTrip(const std::string& text,
                               std::chrono::system_clock::time_point& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // %2d also accepts a single digit, so six fields alone do not prove the layout. %n stores how
    // many characters were read, and the full form takes exactly 19.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
            6 ||
        used != 19) {
        return false;
    }
    size_t pos = 19;
    long long fraction = 0;
    int digits = 0;
    if (pos < text.size() && text[pos] == '.') {
        for (++pos; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]));
             ++pos) {
            // Digits beyond the seventh are read but dropped, which cuts the value to whole ticks.
            if (digits < 7) fraction = fraction * 10 + (text[pos] - '0');
            ++digits;
        }
        if (digits == 0) return false;
        // Fills up to seven digits: ".5" is 5 and becomes 5000000 ticks, half a second.
        for (int k = digits; k < 7; ++k) fraction *= 10;
    }
    int offsetMinutes = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else {
        int oh = 0, om = 0;
        // Exactly six characters must be left, as in "+01:00". This is tested first, so the look
        // at the colon stays inside the text.
        if (pos + 6 != text.size() || (text[pos] != '+' && text[pos] != '-') ||
            text[pos + 3] != ':' || std::sscanf(text.c_str() + pos + 1, "%2d:%2d", &oh, &om) != 2 ||
            oh > 14 || om > 59) {
            return false;
        }
        offsetMinutes = (oh * 60 + om) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    }
    if (pos != text.size()) return false;
    std::chrono::year_month_day date{std::chrono::year{y},
                                     std::chrono::month{static_cast<unsigned>(mo)},
                                     std::chrono::day{static_cast<unsigned>(d)}};
    // ok() refuses days such as February 30. Second 60 is let through for leap seconds and runs
    // over into the next minute.
    if (!date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return false;
    // The text holds local time, so the offset is subtracted to get UTC: 10:00 at +01:00 is 09:00.
    auto moment = std::chrono::sys_days{date} + std::chrono::hours{h} + std::chrono::minutes{mi} +
                  std::chrono::seconds{s} + Tick{fraction} - std::chrono::minutes{offsetMinutes};
    // The only place where out is written, so a caller's value is untouched when false is
    // returned.
    out = std::chrono::time_point_cast<std::chrono::system_clock::duration>(moment);
    return true;
}
