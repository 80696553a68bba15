/*
 * Declares Advertisement, which turns placement names into backend tickets, and the listener
 * interfaces, callbacks and error kinds through which it answers. Initialize comes first, then a
 * load, then the matching show; full-screen ads and banners keep separate ticket maps. Full-screen
 * calls answer to weakly linked listeners, whereas banner calls take plain functions that are
 * owned by the call.
 */
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ads/AdBackend.h"
#include "platform/ads/WeakLink.h"

// The client of ad network B: one start-up with a game id, and named placements that are
// loaded and shown with listeners; a banner placement with its own callbacks. Listeners are
// held weakly and called later, on the main loop.
namespace eng::ads::netb {

enum class InitializationError { Unknown, InternalError, InvalidArgument, AdBlockerDetected };
enum class LoadError { Unknown, InitializeFailed, InternalError, InvalidArgument, NoFill, Timeout };
enum class ShowError {
    Unknown,
    NotInitialized,
    NotReady,
    VideoPlayerError,
    InvalidArgument,
    NoConnection,
    AlreadyShowing,
    InternalError
};
enum class ShowCompletionState { Skipped, Completed, Unknown };
enum class BannerPosition {
    TopLeft,
    TopCenter,
    TopRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
    Center
};

// The error kinds' names as the network prints them: "INTERNAL_ERROR", "NO_FILL", ...
const char* Name(InitializationError error);
// The overloads are told apart by enum type, which matters because Unknown and InternalError exist
// in all three enums.
const char* Name(LoadError error);
const char* Name(ShowError error);

// An implementing class must also derive from Tracked, or WeakLink's constructor will not accept
// it; the same holds for the other two listeners.
class InitializationListener {
  public:
    virtual ~InitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(InitializationError error, const std::string& message) = 0;
};

// Each answered load calls one of these two methods, provided the listener still exists.
class LoadListener {
  public:
    virtual ~LoadListener() = default;
    virtual void OnAdsAdLoaded(const std::string& placementId) = 0;
    virtual void OnAdsFailedToLoad(const std::string& placementId, LoadError error,
                                   const std::string& message) = 0;
};

// A show refused for lack of a ready ad reports only OnAdsShowFailure; the other methods follow
// events from the backend.
class ShowListener {
  public:
    virtual ~ShowListener() = default;
    virtual void OnAdsShowFailure(const std::string& placementId, ShowError error,
                                  const std::string& message) = 0;
    virtual void OnAdsShowStart(const std::string& placementId) = 0;
    virtual void OnAdsShowClick(const std::string& placementId) = 0;
    virtual void OnAdsShowComplete(const std::string& placementId, ShowCompletionState state) = 0;
};

// Either function may be left empty; LoadBanner tests each before calling it.
struct BannerLoadOptions {
    std::function<void()> loadCallback;
    std::function<void(const std::string& message)> errorCallback;
};

struct BannerOptions {
    std::function<void()> clickCallback;
    std::function<void()> hideCallback;
    std::function<void()> showCallback;
};

class Advertisement {
  public:
    explicit Advertisement(WeakLink<AdBackend> backend) : backend_(std::move(backend)) {}
    ~Advertisement();
    // The destructor discards the stored tickets, so a copy would discard the same ones twice.
    Advertisement(const Advertisement&) = delete;
    Advertisement& operator=(const Advertisement&) = delete;

    bool isInitialized() const;
    bool isSupported() const;
    // Empty until Initialize has been called with a live backend.
    const std::string& gameId() const { return gameId_; }
    bool testMode() const { return testMode_; }
    void Initialize(const std::string& gameId, bool testMode,
                    WeakLink<InitializationListener> listener);
    void Load(const std::string& placementId, WeakLink<LoadListener> listener);
    void Show(const std::string& placementId, WeakLink<ShowListener> listener);

    // Only records the choice; a banner already on screen does not move.
    void SetBannerPosition(BannerPosition position) { bannerPosition_ = position; }
    BannerPosition bannerPosition() const { return bannerPosition_; }
    void LoadBanner(const std::string& placementId, BannerLoadOptions options);
    void ShowBanner(const std::string& placementId, BannerOptions options);
    void HideBanner();

  private:
    WeakLink<AdBackend> backend_;
    std::string gameId_;
    bool testMode_ = false;
    std::map<std::string, int> loaded_;  // placement -> ticket, loaded and not yet shown
    // Placement to ticket as well, but an entry outlives showing and hiding.
    std::map<std::string, int> banners_;
    // The placement of the last banner the backend agreed to show, which HideBanner looks up in
    // banners_.
    std::string shownBanner_;
    BannerPosition bannerPosition_ = BannerPosition::BottomCenter;
    // The only strong owner, as copying is deleted; load callbacks hold weak copies that expire
    // with this object.
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace eng::ads::netb
