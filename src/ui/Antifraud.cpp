/*
 * Marks the check as seen when the panel is enabled; SetCheck then gives the round's keeper and
 * the game's score the same points, refreshes the display and stores that the check was done.
 */
#include "ui/Antifraud.h"

#include "board/GMatrix.h"
#include "platform/Prefs.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"

void Antifraud::OnEnable() {
    GameUI* ui = GameManager::GameUi();
    if (ui && ui->inGameUI) ui->inGameUI->checkSeen = true;
}

namespace {
constexpr int kPoints = 500;
}  // namespace

void Antifraud::SetCheck() {
    GameManager::firstPiecePlaced = false;
    // Points the game gives outside the rules of the round: its record says so.
    if (GMatrix* board = GMatrix::matrix()) board->keeper().Grant(kPoints, 0);
    GameManager::set_Score(GameManager::Score() + kPoints);
    GameUI* ui = GameManager::GameUi();
    InGame& hud = *ui->inGameUI;
    hud.set__score(GameManager::Score());
    hud.SetGauges();
    engine().prefs().SetInt("check", 1);
    // Until this timer fires, half a second after the score changed, firstPiecePlaced stays false.
    Invoke("SetFirstPieceTrue", 0.5, [] { GameManager::firstPiecePlaced = true; });
    ui->CheckUi(false);
}
