#pragma once
#include <optional>
#include <string>

#include <functional>

#include "platform/Engine.h"
#include "platform/services/OnlineServices.h"

class GameUI;
class GMatrix;
class InGame;

// The controller of a game: runs the round loop (starting, playing, ending), sets each round
// up, owns the counters (score, combo, all-time score, best score, level, rotations, rotate
// mode, vibration) whose setters carry the game's bookkeeping, and keeps the online all-time
// score in step with the leaderboard. One instance; everyone else goes through the statics.
class GameManager : public eng::Behaviour {
  public:
    // Scene values.
    eng::Ref<GameUI> gameUi;
    eng::Ref<GMatrix> matrix;
    bool shapRotate = false;
    bool vibration = false;
    bool colourAid = false;
    int rotationsLeft = 0;
    float startDelay = 0;
    float endDelay = 0.7f;
    int ScoreFromBE = 0;
    bool _isDebug = false;

    // Round state.
    bool gamePause = false;
    bool gameQuit = false;
    bool gameStart = false;

    // Class state, shared by every part of the game.
    static bool firstPiecePlaced;
    static bool gameEnded;
    static bool setup;
    static bool bEndConnection;
    static void ResetClassState();  // the values a fresh start of the game begins with

    // Counters and flags (static properties acting on the single instance).
    static int Score();
    static void set_Score(int value);
    static int allTimeScore();
    static void set_allTimeScore(int value);
    static int BestScore();
    static void set_BestScore(int value);
    static int ScoreCombo();
    static void set_ScoreCombo(int value);
    static int Level();
    static void set_Level(int value);
    static int RotationsLeft();
    static void set_RotationsLeft(int value);
    static bool ShapRotate();
    static void set_ShapRotate(bool value);
    static bool IsVibration();
    static void set_IsVibration(bool value);
    // The colour-blind aid of the settings: a mark per piece colour on every unit.
    static bool ColourAid();
    static void set_ColourAid(bool value);
    static bool GameStart();
    static void set_GameStart(bool value);
    static bool GamePause();  // reads and writes gameStart (see PauseGame of GameUI)
    static void set_GamePause(bool value);
    static bool GameQuit();
    static GameUI* GameUi();
    static GMatrix* Matrix();
    static bool isDebug();
    static void set_isDebug(bool value);
    static bool HasInstance();

    // Level.
    void CalculateLevel();
    static int GetSumOfScores(int level);
    static void SendLevel(const std::string& level, const std::string& score);
    static void SendLevelAchievedEvent(const std::string& level, const std::string& score);

    // Round loop.
    eng::Task GameLoop();
    eng::Task RoundStarting();
    eng::Task RoundPlaying();
    eng::Task RoundEnding();
    void ResetAll();
    void OpenScore();

    // The daily round: today's deal, the same for every player, kept apart from the player's
    // own game (its stored keys prefixed "Daily."); `unavailable` runs when there is no ticket
    // for it (offline, and none kept).
    static constexpr const char* kDailyPrefix = "Daily.";
    static std::string SlotKey(const std::string& key);  // the key in the game in play's store
    static bool PlayingDaily();
    void PlayDaily(std::function<void()> unavailable);
    void PlayOwnGame();  // the start screen's Play
    // The end screen's Play Again: another daily round after a daily one, else a fresh game.
    static void PlayAgain(GameUI& ui);

    // Controls and entry points.
    void ReloadPrefs();
    void ReStartLoop();
    void Pause();
    void SetStart(bool isStart);
    void ClearData();
    static void ClearAllData();
    void RequestReview();

    // Online score fetch.
    void GetScoreFromBE();
    void RetryLoad();
    void OnScoreFetched(double score);
    void OnScoreFetchRetry();
    void OnScoreFetchFailed();
    static void OnScoreReported();
    static void OnScoreReportFailed();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

  private:
    static GameManager& instance();
    static eng::Prefs& prefs();
    int RestoredScore();
    // Keeps a stored score that cannot be used under "ScoreUnreadable" (then
    // "ScoreUnreadable2", ...); answers the key, or "" when all are taken.
    std::string KeepUnreadableScore(const std::string& text);
    static std::optional<int> FetchedScore(double score);
    static constexpr const char* kUnreadableScoreKey = "ScoreUnreadable";
    static constexpr int kUnreadableScoresKept = 10;

    static eng::Ref<GameManager> instant;
    eng::WaitForSeconds _startWait;
    eng::WaitForSeconds _endWait;
    int _level = 1;
    int _score = 0;
    int _allTimeScore = 0;
    int _bestScore = 0;
    int _scoreCombo = 0;
    int readySubscription_ = 0;
    bool daily_ = false;

    void EnterDaily(const std::optional<eng::services::RoundTicket>& ticket);
    void LeaveDaily();
};
