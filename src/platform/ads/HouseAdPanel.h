#pragma once
#include <string>

#include "platform/Behaviour.h"
#include "platform/Widgets.h"
#include "platform/ads/AdBackend.h"
#include "platform/ads/AdTypes.h"

namespace eng::ads {

// One full-screen house advertisement in front of the game: it names the network and the
// format, counts down in real time and has a close control. An interstitial can be closed
// once its countdown is over, and its close control appears only then; a rewarded format
// can be closed at any time, and earns its reward when the countdown finishes. The panel
// hides the whole canvas and takes every pointer ray, so the game behind it can be neither
// seen nor touched.
class HouseAdPanel : public Behaviour {
  public:
    struct Setup {
        Network network = Network::A;
        Format format = Format::Interstitial;
        std::string unitId;
        double countdownSeconds = 5;
        bool focusEvents = true;
        bool showUnitId = false;
    };

    HouseAdPanel(Setup setup, AdBackend::ShowEvents events);

    const Setup& setup() const { return setup_; }
    bool rewardedFormat() const;
    double remaining() const { return remaining_; }
    bool countdownDone() const { return remaining_ <= 0; }
    bool rewardEarned() const { return rewardEarned_; }
    bool closable() const;
    bool closed() const { return closed_; }
    Button* closeButton() const { return close_.get(); }
    Button* creativeButton() const { return creative_.get(); }
    Label* countdownLabel() const { return countdown_.get(); }

    void Close();  // what the close control does: the ad goes away and the game gets focus
    // Back closes the ad once it may be closed; until then it is swallowed, as every other
    // command is (the keys of play among them): the ad is in front.
    bool OnCommand(Command command) override;

  protected:
    void Awake() override;
    void Update() override;

  private:
    void Build();
    Button& BuildCreative(Object& root);
    void Opened();
    void RefreshCountdown();

    Setup setup_;
    AdBackend::ShowEvents events_;
    double remaining_ = 0;
    bool opened_ = false;
    bool rewardEarned_ = false;
    bool closed_ = false;
    Ref<Label> countdown_;
    Ref<Button> close_;
    Ref<Button> creative_;
};

}  // namespace eng::ads
