#include "ui/DailyButton.h"

#include "services/OnlineLeaderBoard.h"
#include "state/GameManager.h"

using eng::services::BoardView;
using eng::services::ServiceError;

void DailyButton::OnEnable() {
    if (caption) caption->text = kInvite;
    ShowStanding();
    // At launch the start screen shows before the sign-in: the standing comes with it.
    readySubscription_ =
        OnlineLeaderBoard::OnServicesReady.Add([self = eng::Ref<DailyButton>(this)] {
            if (self) self->ShowStanding();
        });
}

void DailyButton::OnDisable() {
    OnlineLeaderBoard::OnServicesReady.Remove(readySubscription_);
}

// The player's row of today's board, when there is one to show.
void DailyButton::ShowStanding() {
    if (asking_ || !engine().services().IsSignedIn()) return;
    asking_ = true;
    eng::Ref<DailyButton> self(this);
    engine().services().GetBoardAround(
        "daily", 0, [self](std::optional<ServiceError> error, BoardView view) {
            if (!self) return;
            self->asking_ = false;
            if (error || !view.me || !self->caption) return;
            self->caption->text = "TODAY'S BEST " + std::to_string(view.me->score) + "  #" +
                                  std::to_string(view.me->rank);
        });
}

void DailyButton::Press() {
    if (!game) return;
    eng::Ref<DailyButton> self(this);
    game->PlayDaily([self] {
        if (self && self->caption) self->caption->text = kOffline;
    });
}
