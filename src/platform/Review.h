#pragma once
#include <functional>
#include <optional>
#include <string>

namespace eng {

// What a successful request for the in-app review flow hands back; good for one launch.
struct ReviewInfo {
    std::string token;
};

enum class ReviewError {
    None,
    Unavailable,  // this platform or device has no in-app review
    Failed,       // the store refused or broke off
};

using ReviewRequestDone = std::function<void(std::optional<ReviewInfo>, ReviewError)>;
using ReviewLaunchDone = std::function<void(ReviewError)>;

// The in-app review service: request a review flow, then launch it with what the request
// gave. Both return at once and complete later on the main loop. Whether a dialog is
// actually shown is the store's decision; the game never learns the rating.
class ReviewService {
  public:
    virtual ~ReviewService() = default;
    virtual void RequestReviewFlow(ReviewRequestDone done) = 0;
    virtual void LaunchReviewFlow(const ReviewInfo& info, ReviewLaunchDone done) = 0;
};

// Where there is no in-app review (the desktop, headless runs): every request and launch
// fails with Unavailable, so the game falls back to the store page.
class NoReviewFlow : public ReviewService {
  public:
    using Post = std::function<void(std::function<void()>)>;
    explicit NoReviewFlow(Post post) : post_(std::move(post)) {}

    void RequestReviewFlow(ReviewRequestDone done) override {
        post_([done = std::move(done)] { done(std::nullopt, ReviewError::Unavailable); });
    }
    void LaunchReviewFlow(const ReviewInfo&, ReviewLaunchDone done) override {
        post_([done = std::move(done)] { done(ReviewError::Unavailable); });
    }

  private:
    Post post_;
};

}  // namespace eng
