#pragma once
#include <optional>
#include <string>

#include "platform/Engine.h"
#include "platform/Review.h"

// Asks the player to rate the game: prepares the in-app review flow before the first frame,
// launches it on request, and opens the game's page in the store when the flow cannot be used.
class AppRatingManager : public eng::Behaviour {
  public:
    static eng::Ref<AppRatingManager> Instance;

    // The store's web address; the product page is under /store/apps/details.
    std::string storeAddress = "https://play.google.com";

    void RateAndReview();
    eng::Task LaunchReview();
    eng::Task InitReview(bool force);
    void DirectlyOpen();
    void SetInteract();

    // The store page of an application: `address`/store/apps/details?id=<identifier>.
    static std::string StorePage(const std::string& address, const std::string& identifier);
    bool hasReviewTicket() const { return _reviewTicket.has_value(); }

  protected:
    void Awake() override;
    void Start() override;

  private:
    eng::ReviewService* _reviewService = nullptr;  // the engine's; fetched on first use
    std::optional<eng::ReviewInfo> _reviewTicket;
    eng::TaskHandle _initTask;
};
