#include "ui/Antifraud.h"

#include "platform/Prefs.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"

void Antifraud::OnEnable() {
    GameUI* ui = GameManager::GameUi();
    if (ui && ui->inGameUI) ui->inGameUI->checkSeen = true;
}

void Antifraud::SetCheck() {
    GameManager::firstPiecePlaced = false;
    GameManager::set_Score(GameManager::Score() + 500);
    GameUI* ui = GameManager::GameUi();
    InGame& hud = *ui->inGameUI;
    hud.set__score(GameManager::Score());
    hud.SetGauges();
    engine().prefs().SetInt("check", 1);
    Invoke("SetFirstPieceTrue", 0.5, [] { GameManager::firstPiecePlaced = true; });
    ui->CheckUi(false);
}
