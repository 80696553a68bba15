#include "ui/CongratsUi.h"

#include "state/GameManager.h"
#include "ui/GameUI.h"

void CongratsUi::CloseTab() {
    // Reaching level 3 is the moment to ask for a store rating.
    if (GameManager::Level() == 3) {
        if (GameUI* ui = GameManager::GameUi()) ui->RateUi(true);
    }
    gameObject().SetActive(false);
}
