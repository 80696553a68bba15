/*
 * Runs the game as a chain of tasks: wait for the start flag, set the round up, play until the
 * flag drops, open the end screen, and begin again until the game quits. The static accessors work
 * on the one instance set in Awake, and many setters also update the stored settings, the screens
 * or the leaderboard. Keys of a round go through SlotKey, which separates the daily round from the
 * player's own game. The online total arrives by callback in ScoreFromBE, and the next ResetAll
 * makes it the all-time score. bEndConnection tells whether the last fetch succeeded and decides
 * whether totals are counted and reported.
 */
#include "state/GameManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "ads/ADManager.h"
#include "board/ColourMarks.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "platform/Analytics.h"
#include "platform/Haptics.h"
#include "platform/Prefs.h"
#include "services/AppRatingManager.h"
#include "services/OnlineLeaderBoard.h"
#include "services/VerifiedRounds.h"
#include "state/AESEncryptor.h"
#include "state/SaveManager.h"
#include "ui/EndGame.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"

eng::Ref<GameManager> GameManager::instant;
bool GameManager::firstPiecePlaced = false;
bool GameManager::gameEnded = false;
bool GameManager::setup = true;
bool GameManager::bEndConnection = true;

// These flags are static and outlive a controller, and Awake does not touch them, so a fresh start
// within the same process needs this call.
void GameManager::ResetClassState() {
    firstPiecePlaced = false;
    gameEnded = false;
    setup = true;
    bEndConnection = true;
}

// Every counter lives on the controller: without one (a scene without it) a counter's read or
// write fails that call, logged, rather than reaching through nothing.
GameManager& GameManager::instance() {
    return *instant;
}
bool GameManager::HasInstance() {
    return static_cast<bool>(instant);
}
eng::Prefs& GameManager::prefs() {
    return instance().engine().prefs();
}

// ---- lifecycle ----

void GameManager::Awake() {
    // Set before the debug check below, because isDebug() reads through this reference and answers
    // false without it.
    instant = eng::Ref<GameManager>(this);
    if (gameUi && gameUi->deBugPanel) gameUi->deBugPanel->SetActive(isDebug());
}

void GameManager::OnEnable() {
    // The id is kept so that OnDisable can remove this same callback; a second enable would
    // otherwise leave two callbacks fetching.
    readySubscription_ =
        OnlineLeaderBoard::OnServicesReady.Add([self = eng::Ref<GameManager>(this)] {
            if (self) self->GetScoreFromBE();
        });
}

void GameManager::OnDisable() {
    OnlineLeaderBoard::OnServicesReady.Remove(readySubscription_);
}

void GameManager::Start() {
    engine().haptics().Initialize();
    engine().SetTargetFrameRate(60);
    ReloadPrefs();
    _startWait = eng::WaitForSeconds(startDelay);
    _endWait = eng::WaitForSeconds(endDelay);
    gameUi->initUI();
    StartTask(GameLoop());
}

// Loads through the setters where there is one with a text to fill, so the screen shows the values
// at once; the counts are also written back. A store without the key gives 4 rotations, and
// vibration then keeps its scene value.
void GameManager::ReloadPrefs() {
    set_BestScore(prefs().GetInt("bestScore", 0, 0, INT_MAX));
    set_RotationsLeft(prefs().GetInt(SlotKey("rotationsLeft"), 4, 0, INT_MAX));
    vibration = prefs().GetInt("vibration", vibration ? 1 : 0, 0, 1) == 1;
    colourAid = prefs().GetInt("colourAid", 0, 0, 1) == 1;
    if (colourAid) ColourMarks::ShowAll(engine());
}

void GameManager::OnApplicationPause(bool paused) {
    gamePause = paused;
}

void GameManager::OnApplicationQuit() {
    prefs().DeleteKey("UnfocusTime");
    gameQuit = true;
    // Saved last, so that the deletion above is written out too.
    prefs().Save();
}

// ---- round loop ----

eng::Task GameManager::GameLoop() {
    // The quit flag is tested once per round: a round under way still goes through its ending
    // before the loop stops.
    while (!gameQuit) {
        co_await StartTask(RoundStarting());
        co_await StartTask(RoundPlaying());
        co_await StartTask(RoundEnding());
    }
}

eng::Task GameManager::RoundStarting() {
    eng::Log::Info("Star Round");
    while (!gameStart) co_await eng::NextFrame{};
    // The round is set up as soon as play is asked for, before the start delay, so the board and
    // counters are ready when the delay is over.
    ResetAll();
    co_await _startWait;
    co_await eng::NextFrame{};
}

eng::Task GameManager::RoundPlaying() {
    eng::Log::Info("Playing Round");
    // While gamePause is set the inner loop holds, so a start flag dropped during a pause is
    // noticed only after the pause ends.
    while (gameStart) {
        while (gamePause) co_await eng::NextFrame{};
        co_await eng::NextFrame{};
    }
    co_await eng::NextFrame{};
}

eng::Task GameManager::RoundEnding() {
    eng::Log::Info("Ending Round");
    if (gameUi->rotationAnimator && gameUi->rotationAnimator->GetBool("isClicked"))
        gameUi->Rotation();
    co_await _endWait;
    OpenScore();
    co_await eng::NextFrame{};
}

int GameManager::RestoredScore() {
    const std::string key = SlotKey("Score");
    std::string stored = prefs().GetString(key, "0");
    std::string why;
    // A value of another type would not come through GetString as it was stored, so its stored
    // form is taken for keeping aside.
    if (prefs().HasKey(key) && !prefs().HoldsText(key)) {
        stored = prefs().StoredForm(key);  // another type: kept aside as it was stored
        why = "it is not a text";
    } else if (stored == "0") {
        // This is the default for a missing key. An encrypted score is much longer, so no score
        // that set_Score wrote reads like this.
        return 0;
    } else {
        try {
            const int score = AESEncryptor::DecryptInt(stored);
            // A negative number decrypts without an exception, so it needs its own check; it then
            // falls through to the keeping aside below.
            if (score >= 0) return score;
            why = "it holds a negative score";
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    // A damaged store or another build's key: start from 0 rather than stop the round, and
    // keep the text, which the next score would overwrite.
    const std::string aside = KeepUnreadableScore(stored);
    eng::Log::Warning(
        "Stored score cannot be used (" + why + "); " +
        (aside.empty() ? "too many are kept aside already" : "kept as \"" + aside + "\"") +
        "; starting from 0");
    return 0;
}

std::string GameManager::KeepUnreadableScore(const std::string& text) {
    eng::Prefs& store = prefs();
    for (int n = 1; n <= kUnreadableScoresKept; ++n) {
        // The key does not go through SlotKey, so the own game and the daily round share these
        // places.
        const std::string key = kUnreadableScoreKey + (n == 1 ? "" : std::to_string(n));
        // A place that already holds this very text is used again, so meeting the same damaged
        // score twice does not take up a second place.
        if (store.HasKey(key) && store.GetString(key) != text) continue;
        store.SetString(key, text);
        return key;
    }
    return "";
}

void GameManager::ResetAll() {
    // The finished round's end screen has been left: its record goes as it is.
    if (OnlineLeaderBoard* online = OnlineLeaderBoard::Instance.get()) online->rounds().Release();
    firstPiecePlaced = false;
    gameEnded = false;
    // set_Score also moves the all-time score by the difference: going from 300 to 0 takes 300 off
    // it. The fetched total must therefore be set afterwards, and CalculateLevel, which reads that
    // total, after both.
    set_Score(RestoredScore());
    set_allTimeScore(ScoreFromBE);
    CalculateLevel();
    eng::Log::Info("ScoreAfterReset : " + std::to_string(Score()));
    InGame& hud = *gameUi->inGameUI;
    if (prefs().GetInt("firstSet", 1, 0, 1) == 1) {
        eng::Log::Info("ResetGuage");
        hud.ResetGauge();
    } else {
        hud.SetGauges();
    }
    if (Score() != BestScore()) gameUi->canShowNewScore = true;
    hud.set__score(Score());
    // Comes before LoadSave; in the other order the reset would undo what the save puts back.
    matrix->Reset();
    if (SaveManager* save = SaveManager::instance.get()) save->LoadSave();
    if (ADManager* ads = ADManager::instance.get()) {
        ads->FirstAd = true;
        ads->StartInterstitialAd();
    }
    eng::Log::Error("Called");
}

void GameManager::OpenScore() {
    // Raised before the fetch below, because the fetch and report callbacks test it: on the end
    // screen a failed fetch unlocks Play Again and does not open the connection panel.
    gameEnded = true;
    if (SaveManager* save = SaveManager::instance.get()) {
        save->KeepFinishedRound(false);
        save->ForgetRound();
    }
    ADManager* ads = ADManager::instance.get();
    if (ads) {
        // Locked until the score fetch answers; OnScoreFetched and OnScoreFetchFailed both unlock
        // it.
        if (ads->playAgainButton) ads->playAgainButton->set_interactable(false);
        // While this is set, set_Score leaves the advert's own score counter alone.
        ads->CurrentLvlAdShown = true;
    }
    gameUi->inGameUI->SetEndGameGauge();
    if (EndGame* end = gameUi->endGameUI.get(); end && end->finalScore) {
        end->finalScore->text = std::to_string(Score());
    }
    gameUi->ShowUi({gameUi->endPanel(), gameUi->inGamePanel()});
    if (bEndConnection) {
        GetScoreFromBE();
    } else if (OnlineLeaderBoard* board = OnlineLeaderBoard::Instance.get()) {
        board->Restart();
    }
}

// ---- controls ----

void GameManager::ReStartLoop() {
    // Saving comes first, while the daily flag, the board and the counters still belong to the
    // round being left.
    if (SaveManager* save = SaveManager::instance.get()) save->MakeSave();
    LeaveDaily();  // the start screen's Play is the player's own game
    // The old loop has to stop before a new one starts, or two loops would run rounds side by
    // side. With the start flag down, the new loop waits in RoundStarting.
    StopAllTasks();
    SetStart(false);
    matrix->Reset();
    gameUi->initUI();
    StartTask(GameLoop());
    RetryLoad();
}

void GameManager::Pause() {
    // This is a toggle, so a second call resumes. The time scale stops scaled time, while the flag
    // holds the round loop.
    if (gamePause) {
        engine().SetTimeScale(1);
        gamePause = false;
    } else {
        engine().SetTimeScale(0);
        gamePause = true;
    }
}

void GameManager::SetStart(bool isStart) {
    gameStart = isStart;
}

// Removes only the round in play, in its own slot. The rotations left, the best score and the
// settings stay.
void GameManager::ClearData() {
    for (const char* key : {"Score", SaveManager::kKey, RoundState::kKey, SaveManager::kRecordKey,
                            SaveManager::kTicketKey})
        prefs().DeleteKey(SlotKey(key));
}

void GameManager::ClearAllData() {
    if (instant) instant->ClearData();
}

void GameManager::RequestReview() {
    if (AppRatingManager* rating = AppRatingManager::Instance.get())
        rating->StartTask(rating->LaunchReview());
}

// ---- the daily round ----

std::string GameManager::SlotKey(const std::string& key) {
    // During a daily round "Score" becomes "Daily.Score"; otherwise, or without a controller, the
    // key is used unchanged.
    return instant && instant->daily_ ? kDailyPrefix + key : key;
}

bool GameManager::PlayingDaily() {
    return instant && instant->daily_;
}

void GameManager::PlayAgain(GameUI& ui) {
    if (!PlayingDaily()) {
        ui.StartGame(true);
        return;
    }
    eng::Ref<GameUI> screens(&ui);
    // When no ticket can be had, the daily round is left before the game starts, so that the new
    // game reads and writes the player's own keys.
    instant->PlayDaily([screens] {
        if (instant) instant->LeaveDaily();
        if (screens) screens->StartGame(true);
    });
}

void GameManager::PlayOwnGame() {
    LeaveDaily();
    gameUi->StartGame(true);
}

// Clears a round of another day, goes on with today's if its record is still stored, and otherwise
// asks for a ticket. The answer comes by callback, so the round may start after this method has
// returned.
void GameManager::PlayDaily(std::function<void()> unavailable) {
    OnlineLeaderBoard* online = OnlineLeaderBoard::Instance.get();
    if (!online) {
        if (unavailable) unavailable();
        return;
    }
    VerifiedRounds& rounds = online->rounds();
    const std::string today = rounds.Today();
    eng::Prefs& store = prefs();
    const std::string dayKey = std::string(kDailyPrefix) + "Day";
    // Yesterday's round, finished or not, is no round of today's board.
    if (store.GetString(dayKey, "") != today) {
        // The prefix is written out because this can run before the daily flag is set, when
        // SlotKey would name the player's own keys and delete that game.
        for (const char* key : {"Score", SaveManager::kKey, RoundState::kKey,
                                SaveManager::kRecordKey, SaveManager::kTicketKey, "rotationsLeft"})
            store.DeleteKey(std::string(kDailyPrefix) + key);
    }
    if (store.HasKey(std::string(kDailyPrefix) + SaveManager::kRecordKey)) {
        // Without a ticket, EnterDaily leaves the stored day and rotations as they are.
        EnterDaily(std::nullopt);  // today's round left mid-way goes on
        return;
    }
    eng::Ref<GameManager> self(this);
    rounds.DailyTicket([self, unavailable](std::optional<eng::services::RoundTicket> ticket) {
        if (!self) return;
        if (!ticket) {
            if (unavailable) unavailable();
            return;
        }
        self->EnterDaily(ticket);
    });
}

void GameManager::EnterDaily(const std::optional<eng::services::RoundTicket>& ticket) {
    eng::Prefs& store = prefs();
    // Set before anything is stored: SlotKey depends on it, and the ticket's rotations would
    // otherwise overwrite the player's own count.
    daily_ = true;
    if (ticket) {
        store.SetString(std::string(kDailyPrefix) + "Day", ticket->day);
        store.SetInt(SlotKey("rotationsLeft"), ticket->rotations.value_or(0));
        // The ticket is handed over before StartGame, so that it is in place for the round about
        // to begin.
        if (matrix) matrix->keeper().UseTicketNext(*ticket);
    }
    // Every player's daily round starts alike: the day's rotations, rotate mode off.
    set_ShapRotate(false);
    if (gameUi && gameUi->rotationAnimator) gameUi->rotationAnimator->SetBool("isClicked", false);
    // A new round finds the count just stored from its ticket; a resumed one finds the count it
    // was left with.
    set_RotationsLeft(store.GetInt(SlotKey("rotationsLeft"), 0, 0, INT_MAX));
    eng::Log::Info("Daily round of " + store.GetString(std::string(kDailyPrefix) + "Day", ""));
    gameUi->StartGame(true);
}

void GameManager::LeaveDaily() {
    if (!daily_) return;
    // Cleared before the rotations are set, so that the player's own count, read from the plain
    // key below, is also written back to that key and not to the daily one.
    daily_ = false;
    set_ShapRotate(false);
    if (gameUi && gameUi->rotationAnimator) gameUi->rotationAnimator->SetBool("isClicked", false);
    set_RotationsLeft(prefs().GetInt("rotationsLeft", 4, 0, INT_MAX));
}

// ---- counters ----

int GameManager::Score() {
    return instance()._score;
}

// Takes the new total, not the points gained, and passes the difference on. Going from 120 to 150
// adds 30 to the combo, to the all-time score when online, and to the advert counter while it is
// open.
void GameManager::set_Score(int value) {
    GameManager& gm = instance();
    // Taken in 64 bits, since the difference of two ints may not fit in one; the saturating
    // additions then keep the sums in range.
    const std::int64_t d = std::int64_t{value} - gm._score;
    if (bEndConnection) set_allTimeScore(eng::SaturatingAdd(gm._allTimeScore, d));
    gm._score = value;
    gm._scoreCombo = eng::SaturatingAdd(gm._scoreCombo, d);
    if (ADManager* ads = ADManager::instance.get(); ads && !ads->CurrentLvlAdShown) {
        ads->currentScoreForAd = eng::SaturatingAdd(ads->currentScoreForAd, d);
        prefs().SetInt("currentScoreForAd", ads->currentScoreForAd);
    }
    prefs().SetString(SlotKey("Score"), AESEncryptor::EncryptInt(gm._score));
}

int GameManager::allTimeScore() {
    return instance()._allTimeScore;
}

void GameManager::set_allTimeScore(int value) {
    instance()._allTimeScore = value;
    // The value is kept in any case, but it is reported only after setup and with a fetched total
    // behind it. Offline the counter starts from 0, and that is not the player's real total.
    if (setup || !bEndConnection) return;
    if (OnlineLeaderBoard* board = OnlineLeaderBoard::Instance.get()) {
        board->ReportScore(static_cast<long long>(value), "scores", &GameManager::OnScoreReported,
                           &GameManager::OnScoreReportFailed);
    }
}

int GameManager::BestScore() {
    return instance()._bestScore;
}

// Stores whatever it is given without comparing it with the old best, so the caller decides
// whether a score is a record.
void GameManager::set_BestScore(int value) {
    GameManager& gm = instance();
    gm._bestScore = value;
    if (gm.gameUi && gm.gameUi->inGameUI && gm.gameUi->inGameUI->bestScore) {
        gm.gameUi->inGameUI->bestScore->text = std::to_string(value);
    }
    prefs().SetInt("bestScore", value);
}

int GameManager::ScoreCombo() {
    return instance()._scoreCombo;
}
void GameManager::set_ScoreCombo(int value) {
    instance()._scoreCombo = value;
}
int GameManager::Level() {
    return instance()._level;
}
void GameManager::set_Level(int value) {
    instance()._level = value;
}
int GameManager::RotationsLeft() {
    return instance().rotationsLeft;
}

void GameManager::set_RotationsLeft(int value) {
    GameManager& gm = instance();
    // Using up the last rotation also ends rotate mode and resets its button; a negative count is
    // stored as 0.
    if (value <= 0) {
        set_ShapRotate(false);
        if (gm.gameUi && gm.gameUi->rotationAnimator)
            gm.gameUi->rotationAnimator->SetBool("isClicked", false);
        value = 0;
    }
    gm.rotationsLeft = value;
    if (gm.gameUi && gm.gameUi->inGameUI && gm.gameUi->inGameUI->rotationsLeft) {
        gm.gameUi->inGameUI->rotationsLeft->text = std::to_string(value);
    }
    prefs().SetInt(SlotKey("rotationsLeft"), value);
}

// Like the other flag getters, this answers false without a controller, whereas the counters go
// through instance().
bool GameManager::ShapRotate() {
    return instant && instant->shapRotate;
}

void GameManager::set_ShapRotate(bool value) {
    GameManager& gm = instance();
    // Asking for rotate mode with no rotations left gives false. The board and the arrows below
    // get this result, not the requested value, so all three agree.
    gm.shapRotate = value && RotationsLeft() > 0;
    if (GMatrix* board = gm.matrix.get()) board->keeper().SwitchRotateMode(gm.shapRotate);
    GShap::ShowRotationWhiteArrows(gm.shapRotate);
}

bool GameManager::IsVibration() {
    return instant && instant->vibration;
}

void GameManager::set_IsVibration(bool value) {
    instance().vibration = value;
    prefs().SetInt("vibration", value ? 1 : 0);
}

bool GameManager::ColourAid() {
    return instant && instant->colourAid;
}

void GameManager::set_ColourAid(bool value) {
    GameManager& gm = instance();
    gm.colourAid = value;
    prefs().SetInt("colourAid", value ? 1 : 0);
    // ShowAll is not passed the new value, so the flag has to be set before this call.
    ColourMarks::ShowAll(gm.engine());
}

bool GameManager::GameStart() {
    return instant && instant->gameStart;
}
void GameManager::set_GameStart(bool value) {
    instance().gameStart = value;
}
bool GameManager::GamePause() {
    return GameStart();
}
// Writing false here ends the round, since RoundPlaying runs on gameStart; the gamePause field,
// which only holds that loop, is not touched.
void GameManager::set_GamePause(bool value) {
    set_GameStart(value);
}
bool GameManager::GameQuit() {
    return instant && instant->gameQuit;
}
GameUI* GameManager::GameUi() {
    return instant ? instant->gameUi.get() : nullptr;
}
GMatrix* GameManager::Matrix() {
    return instant ? instant->matrix.get() : nullptr;
}
bool GameManager::isDebug() {
    return instant && instant->_isDebug;
}
void GameManager::set_isDebug(bool value) {
    instance()._isDebug = value;
}

// ---- level ----

int GameManager::GetSumOfScores(int level) {
    const InGame& hud = *instance().gameUi->inGameUI;
    // Levels past the table each hold its last entry: those are counted at once, so a level
    // of any size costs no more than the table, and the sum cannot overflow.
    const int inTable = std::min(level - 1, static_cast<int>(hud.lvlThresholds.size()));
    std::int64_t sum = 0;
    for (int k = 1; k <= inTable; ++k) sum += hud.LevelSize(k);
    if (level - 1 > inTable) sum += std::int64_t{level - 1 - inTable} * hud.LevelSize(level);
    const int total = eng::ClampToInt(sum);
    eng::Log::Info("SumCalculated " + std::to_string(total));
    return total;
}

// Takes level sizes off the all-time score until nothing is left; the number taken is the level.
// With sizes 100 and 200, a score of 250 leaves 150, then -50, so the level is 2. A score of
// exactly 100 is still level 1, and so is 0. The loop relies on sizes above 0.
void GameManager::CalculateLevel() {
    InGame& hud = *gameUi->inGameUI;
    long long a = allTimeScore();
    int i = 0;
    if (a >= 1) {
        // Levels past the table hold as many points as its last one, so every score has a level.
        while (a > 0) {
            a -= hud.LevelSize(i + 1);
            ++i;
        }
    }
    set_Level(i == 0 ? 1 : i);
    eng::Log::Info("LevelCalculated " + std::to_string(Level()));
    // The end of the current level minus the score: for 250 in the example above, 200 + 100 - 250
    // = 50 points are left.
    hud.set__toNextLevel(eng::ClampToInt(std::int64_t{hud.LevelSize(Level())} +
                                         GetSumOfScores(Level()) - allTimeScore()));
    eng::Log::Info("Left " + std::to_string(hud._toNextLevel()));
}

void GameManager::SendLevel(const std::string& level, const std::string& score) {
    SendLevelAchievedEvent(level, score);
}

// Sends two events: a general one carrying level and score as values, and one with the level in
// its name, such as "af_level_3".
void GameManager::SendLevelAchievedEvent(const std::string& level, const std::string& score) {
    std::map<std::string, std::string> values{{"af_level", level}, {"af_score", score}};
    eng::Log::Info("LEVELACHIVEMENT: " + std::to_string(values.size()));
    eng::Analytics& analytics = eng::Engine::Current().analytics();
    analytics.Send("af_level_achieved", values);
    analytics.Send("af_level_" + level);
}

// ---- online score fetch ----

void GameManager::GetScoreFromBE() {
    OnlineLeaderBoard* board = OnlineLeaderBoard::Instance.get();
    if (!board) return;
    eng::Ref<GameManager> self(this);
    board->GetPlayerScore(
        "scores",
        [self](double score) {
            if (self) self->OnScoreFetched(score);
        },
        [self] {
            if (self) self->OnScoreFetchRetry();
        },
        [self] {
            if (self) self->OnScoreFetchFailed();
        });
}

// The fetched all-time score as the game keeps it: a whole number from 0 to int's largest,
// corrections logged; nothing when it is not a finite number.
std::optional<int> GameManager::FetchedScore(double score) {
    const std::string text = OnlineLeaderBoard::ScoreText(score);
    // Must come first: comparisons with NaN are false, so it would pass both range checks and
    // reach the cast, which is undefined for it.
    if (!std::isfinite(score)) {
        eng::Log::Warning("Fetched score " + text + " is not a number; playing offline");
        return std::nullopt;
    }
    if (score < 0) {
        eng::Log::Warning("Fetched score " + text + " is negative; 0 is used");
        return 0;
    }
    // Handled before the cast, which is undefined for values past int's range. A score of exactly
    // INT_MAX needs no correction, so it is not logged.
    if (score >= static_cast<double>(INT_MAX)) {
        if (score > static_cast<double>(INT_MAX))
            eng::Log::Warning("Fetched score " + text + " is past the largest score; " +
                              std::to_string(INT_MAX) + " is used");
        return INT_MAX;
    }
    // Drops the fraction: 1234.9 becomes 1234.
    return static_cast<int>(std::trunc(score));
}

void GameManager::OnScoreFetched(double score) {
    eng::Log::Info("ScoreFetched " + OnlineLeaderBoard::ScoreText(score));
    std::optional<int> fetched = FetchedScore(score);
    if (!fetched) {
        OnScoreFetchFailed();
        return;
    }
    // Only kept here: the running all-time score does not change until ResetAll takes this value
    // over for the next round.
    ScoreFromBE = *fetched;
    bEndConnection = true;
    ADManager* ads = ADManager::instance.get();
    if (ads) {
        ads->EnablePlay();
        if (ads->playAgainButton && !ads->playAgainButton->interactable()) {
            ads->playAgainButton->set_interactable(true);
        }
    }
    eng::Prefs& store = prefs();
    // A total above 10000 on the first fetch, outside the end screen, sets both marks and sends no
    // event. Other first fetches set only "othercheck" below, after sending the level 1 event if
    // the total is under 1500. Once that mark is stored, later fetches stop before the event.
    if (ScoreFromBE > 10000 && !store.HasKey("othercheck") && store.GetInt("check", 0, 0, 1) == 0 &&
        !gameEnded) {
        store.SetInt("othercheck", 1);
        store.SetInt("check", 1);
        return;
    }
    if (store.HasKey("othercheck")) return;
    if (ScoreFromBE < 1500) SendLevelAchievedEvent("1", "0");
    store.SetInt("othercheck", 1);
}

// Asks again after a second, which leads back to the same three callbacks.
void GameManager::OnScoreFetchRetry() {
    eng::Ref<GameManager> self(this);
    Invoke("GetScoreFromBE", 1.0, [self] {
        if (self) self->GetScoreFromBE();
    });
}

void GameManager::OnScoreFetchFailed() {
    ADManager* ads = ADManager::instance.get();
    // Before the round has ended the player sees the connection panel and may still play; on the
    // end screen only Play Again is unlocked.
    if (!gameEnded) {
        if (gameUi->connectionUi) gameUi->connectionUi->SetActive(true);
        if (ads) ads->EnablePlay();
    }
    if (ads && ads->playAgainButton) ads->playAgainButton->set_interactable(true);
    // Cleared before the total is set to 0, because set_allTimeScore would otherwise report that 0
    // to the leaderboard.
    bEndConnection = false;
    set_allTimeScore(0);
    ScoreFromBE = 0;
}

void GameManager::OnScoreReported() {
    // On the end screen, a completed report is followed by a fetch, so the next round starts from
    // the total as the leaderboard now has it. During play no fetch is needed.
    if (gameEnded && instant) instant->GetScoreFromBE();
}

// Play Again waits on the end screen for the fetch that a completed report starts. A report
// that fails starts that fetch anyway, so that its success or its failure unlocks the button;
// otherwise the player could never leave the end screen.
void GameManager::OnScoreReportFailed() {
    if (!gameEnded || !instant) return;
    ADManager* ads = ADManager::instance.get();
    // If the button is already unlocked, a fetch has answered and another is not needed.
    if (ads && ads->playAgainButton && !ads->playAgainButton->interactable()) {
        instant->GetScoreFromBE();
    }
}

void GameManager::RetryLoad() {
    if (gameUi->connectionUi) gameUi->connectionUi->SetActive(false);
    if (OnlineLeaderBoard* board = OnlineLeaderBoard::Instance.get()) board->retries = 0;
    gameUi->LoadingPlayButton();
    if (ADManager* ads = ADManager::instance.get(); ads && ads->startButton) {
        // Locked before the fetch is requested; done afterwards, it could undo the unlocking by an
        // answer that came at once.
        ads->startButton->set_interactable(false);
    }
    GetScoreFromBE();
}
