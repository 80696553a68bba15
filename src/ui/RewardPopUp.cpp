/*
 * Shows a reward's points and hides them again; each showing makes the claim button pressable
 * anew.
 */
#include "ui/RewardPopUp.h"

#include <string>

void RewardPopUp::EnableRewardPopup(int reward) {
    gameObject().SetActive(true);
    if (claimButton) claimButton->set_interactable(true);
    if (r_Text) r_Text->text = "+" + std::to_string(reward) + " Points";
}

void RewardPopUp::CloseClaim() {
    gameObject().SetActive(false);
}
