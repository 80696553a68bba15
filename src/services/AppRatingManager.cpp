/*
 * Gets a review ticket ahead of time and spends it when the player is asked to rate. Start runs
 * InitReview quietly; RateAndReview starts LaunchReview, which uses the ticket or forces a new
 * request first. Both tasks wait frame by frame for an answer the service puts into shared state,
 * and a forced request or a launch that fails ends at the store page.
 */
#include "services/AppRatingManager.h"

#include <memory>

#include "platform/Application.h"
#include "platform/Prefs.h"

eng::Ref<AppRatingManager> AppRatingManager::Instance;

namespace {

// A query value: everything but the unreserved characters is percent-encoded.
std::string QueryValue(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned keeps c >> 4 within 0 to 15, a valid index into kHex, for bytes
    // above 127 too. A space, 0x20, becomes %20.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string AppRatingManager::StorePage(const std::string& address, const std::string& identifier) {
    std::string base = address;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/store/apps/details?id=" + QueryValue(identifier);
}

void AppRatingManager::Awake() {
    // A second instance destroys its own object and returns, so Instance keeps pointing at the
    // first.
    if (Instance && Instance.get() != this) {
        engine().DestroyImmediate(gameObject());
        return;
    }
    Instance = eng::Ref<AppRatingManager>(this);
}

void AppRatingManager::Start() {
    _initTask = StartTask(InitReview(false));
}

void AppRatingManager::RateAndReview() {
    StartTask(LaunchReview());
}

eng::Task AppRatingManager::InitReview(bool force) {
    if (!_reviewService) _reviewService = &engine().review();
    struct Answer {
        bool done = false;
        std::optional<eng::ReviewInfo> info;
        eng::ReviewError error = eng::ReviewError::None;
    };
    // Shared with the completion, which may come after this task was stopped.
    auto answer = std::make_shared<Answer>();
    _reviewService->RequestReviewFlow(
        [answer](std::optional<eng::ReviewInfo> info, eng::ReviewError error) {
            answer->done = true;
            answer->info = std::move(info);
            answer->error = error;
        });
    while (!answer->done) co_await eng::NextFrame{};
    if (answer->error == eng::ReviewError::None && answer->info) {
        _reviewTicket = std::move(answer->info);
    } else if (force) {
        DirectlyOpen();
    }
}

eng::Task AppRatingManager::LaunchReview() {
    if (!_reviewTicket) {
        // The early request may still be waiting. It is stopped so that just the forced one goes
        // on to set the ticket or open the store.
        if (!_initTask.done()) engine().tasks().Stop(_initTask);
        eng::TaskHandle forced = StartTask(InitReview(true));
        co_await forced;
        if (!_reviewTicket) co_return;  // the store page is already open
    }
    auto result = std::make_shared<std::optional<eng::ReviewError>>();
    // A ticket is set only in InitReview, after _reviewService, so holding one means the pointer
    // is set.
    _reviewService->LaunchReviewFlow(*_reviewTicket,
                                     [result](eng::ReviewError error) { *result = error; });
    while (!result->has_value()) co_await eng::NextFrame{};
    // A ticket is good for one launch only.
    _reviewTicket.reset();
    if (**result != eng::ReviewError::None) DirectlyOpen();
}

void AppRatingManager::DirectlyOpen() {
    eng::Application& application = engine().application();
    application.OpenURL(StorePage(storeAddress, application.identifier()));
}

void AppRatingManager::SetInteract() {
    engine().prefs().SetInt("check", 1);
}
