/*
 * Adds a typed whole number, which may be negative, to the round's keeper and the game's score,
 * then refreshes the display; text that does not parse changes nothing.
 */
#include "ui/AddScoreDebug.h"

#include <stdexcept>
#include <string>

#include "board/GMatrix.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"

void AddScoreDebug::AddScore() {
    int n = 0;
    try {
        size_t used = 0;
        const std::string& text = scoreToAdd ? scoreToAdd->text : std::string();
        n = std::stoi(text, &used, 10);
        // stoi stops at the first character it cannot use: "12a" gives 12 with used at 2 of 3, and
        // is refused here. Empty or overflowing text makes stoi itself throw.
        if (used != text.size()) throw std::invalid_argument(text);
    } catch (const std::exception&) {
        eng::Log::Error("AddScore: not a whole number: " +
                        (scoreToAdd ? scoreToAdd->text : std::string()));
        return;
    }
    GameManager::setup = false;
    GameManager::firstPiecePlaced = false;
    // Keeper and score take the same n, because SaveManager refuses a stored record whose
    // played-back score differs from the game's.
    if (GMatrix* board = GMatrix::matrix()) board->keeper().Grant(n, 0);
    GameManager::set_Score(GameManager::Score() + n);
    GameUI* ui = GameManager::GameUi();
    if (InGame* hud = ui ? ui->inGameUI.get() : nullptr) {
        hud->set__score(GameManager::Score());
        hud->SetGauges();
    }
    Invoke("SetFirstPieceTrue", 0.5, [] { GameManager::firstPiecePlaced = true; });
}
