/*
 * Drives the rating flow from the rate panel or the game manager to an in-app review, and checks
 * when it falls back to the store page. A scripted review service stands in for the store: it
 * numbers its tickets, takes its answers from queues and delivers them through the engine's posted
 * calls, so frames must be stepped before a result shows. The service has to be installed before
 * the scene is built, because building and starting the scene already makes the first request.
 * Page openings are read from the headless application's list or from a callback given to the
 * desktop one.
 */
#include <deque>

#include "game_fixture.h"
#include "platform/Application.h"
#include "platform/Review.h"
#include "platform/sdl/DesktopApplication.h"
#include "services/AppRatingManager.h"

namespace {

// The page expected under the engine's default application; the desktop test expects another
// identifier.
constexpr const char* kStorePage =
    "https://play.google.com/store/apps/details?id=com.blockpuzzle.game";

// An in-app review service whose answers the test lines up; unanswered requests wait until
// released, as a slow store would.
class ScriptedReview : public eng::ReviewService {
  public:
    explicit ScriptedReview(eng::Engine& engine) : engine_(engine) {}

    std::deque<eng::ReviewError> requestAnswers;  // empty: requests succeed
    std::deque<eng::ReviewError> launchAnswers;   // empty: launches succeed
    bool holdRequests = false;
    int requests = 0;
    int launches = 0;
    std::vector<std::string> launchedTokens;

    // The answer is fixed when the request arrives, even if it is delivered later. Failed requests
    // count too, so the ticket number is the request's position: after one failure the next
    // success hands out "ticket-2".
    void RequestReviewFlow(eng::ReviewRequestDone done) override {
        ++requests;
        eng::ReviewError error = Next(requestAnswers);
        std::optional<eng::ReviewInfo> info;
        // A failed request carries no info, so the caller gets either a ticket or an error.
        if (error == eng::ReviewError::None)
            info = eng::ReviewInfo{"ticket-" + std::to_string(requests)};
        auto answer = [done = std::move(done), info, error] { done(info, error); };
        if (holdRequests) {
            held_.push_back(std::move(answer));
        } else {
            // Posted rather than called here, so the caller's callback does not run inside its own
            // request.
            engine_.Post(std::move(answer));
        }
    }
    void LaunchReviewFlow(const eng::ReviewInfo& info, eng::ReviewLaunchDone done) override {
        ++launches;
        launchedTokens.push_back(info.token);
        eng::ReviewError error = Next(launchAnswers);
        engine_.Post([done = std::move(done), error] { done(error); });
    }
    // Only queues the held answers with the engine; the test must step frames for them to arrive.
    void ReleaseHeld() {
        for (auto& answer : held_) engine_.Post(std::move(answer));
        held_.clear();
    }

  private:
    // Takes the answers in order, one per call; once the queue is empty every further call
    // succeeds.
    static eng::ReviewError Next(std::deque<eng::ReviewError>& answers) {
        if (answers.empty()) return eng::ReviewError::None;
        eng::ReviewError e = answers.front();
        answers.pop_front();
        return e;
    }
    eng::Engine& engine_;
    std::vector<std::function<void()>> held_;
};

// The rating flow through the rate panel of the real scene.
class Rating : public GameFixture {
  protected:
    // Owned by the engine after SetReview; stays null when Launch is called with false.
    ScriptedReview* review = nullptr;

    // Empty on purpose, so that a test can change the engine before Launch builds the scene
    // through GameFixture::SetUp.
    void SetUp() override {}
    void Launch(bool scripted = true) {
        if (scripted) {
            auto owned = std::make_unique<ScriptedReview>(engine);
            review = owned.get();
            engine.SetReview(std::move(owned));
        }
        GameFixture::SetUp();
    }
    // The cast holds only while the engine has its headless application; a test that installs
    // another one must record the pages itself.
    std::vector<std::string>& opened() {
        return static_cast<eng::HeadlessApplication&>(engine.application()).opened;
    }
    // Opens the panel, then needs a step before the click and a few frames after it, since the
    // review's answers come as posted calls.
    void PressRate() {
        ui().RateUi(true);
        engine.Step(kStep);
        player->Click(*engine.Find("rateUi")->FindChild("Card")->FindChild("Rate"));
        app::PlayOut(engine, *player);
        engine.StepFrames(3);
    }
};

TEST_F(Rating, EachLaunchAfterTheFirstMakesAFreshForcedRequest) {
    Launch();
    EXPECT_EQ(review->requests, 1) << "prepared before the first frame";
    PressRate();
    EXPECT_EQ(review->requests, 1) << "the prepared ticket is used";
    EXPECT_EQ(review->launches, 1);
    EXPECT_FALSE(engine.Find("rateUi")) << "the panel closes";
    EXPECT_EQ(engine.prefs().GetInt("check", 0), 1) << "the answer is recorded";
    EXPECT_FALSE(AppRatingManager::Instance->hasReviewTicket()) << "a ticket is good once";
    PressRate();
    // The first press used up ticket-1, so this one has to request ticket-2 before it can launch.
    EXPECT_EQ(review->requests, 2);
    EXPECT_EQ(review->launches, 2);
    EXPECT_EQ(review->launchedTokens, (std::vector<std::string>{"ticket-1", "ticket-2"}));
    EXPECT_TRUE(opened().empty()) << "the review worked; no store page";
}

TEST_F(Rating, LaterClosesThePanelWithoutAReview) {
    Launch();
    ui().RateUi(true);
    engine.Step(kStep);
    player->Click(*engine.Find("rateUi")->FindChild("Card")->FindChild("Close"));
    app::PlayOut(engine, *player);
    engine.StepFrames(3);
    EXPECT_FALSE(engine.Find("rateUi"));
    // Closing stores the same value as rating does; only the missing launch tells the two apart.
    EXPECT_EQ(engine.prefs().GetInt("check", 0), 1) << "the answer is recorded";
    EXPECT_EQ(review->launches, 0);
    EXPECT_TRUE(opened().empty());
}

// The first queued request answer goes to the start-up request and the second to the forced one.
// With two Unavailable answers nothing launches and the page opens; with a single Failed the
// forced request finds the queue empty, succeeds and launches once.
TEST_F(Rating, AFailedLaunchOrForcedRequestOpensTheStorePage) {
    struct Case {
        std::vector<eng::ReviewError> requests, launches;
        int launched;
    };
    const Case cases[] = {
        {{}, {eng::ReviewError::Failed}, 1},
        {{eng::ReviewError::Unavailable, eng::ReviewError::Unavailable}, {}, 0},
        {{eng::ReviewError::Failed},
         {},
         1},  // the silent first failure, then a good forced request
    };
    for (const Case& c : cases) {
        // Each case gets its own engine, because the start-up request runs once per scene and must
        // meet that case's answers.
        eng::Engine own;
        own.log().SetEcho(false);
        auto owned = std::make_unique<ScriptedReview>(own);
        ScriptedReview& r = *owned;
        r.requestAnswers.assign(c.requests.begin(), c.requests.end());
        r.launchAnswers.assign(c.launches.begin(), c.launches.end());
        own.SetReview(std::move(owned));
        enginetest::UseMemoryServices(own);
        app::BuildScene(own);
        own.StepFrames(3);
        auto& app = static_cast<eng::HeadlessApplication&>(own.application());
        EXPECT_TRUE(app.opened.empty()) << "a failed start-up request is silent";
        GameManager* game = own.FindFirst<GameManager>();
        game->RequestReview();
        own.StepFrames(5);
        EXPECT_EQ(r.launches, c.launched);
        // The page is due when no launch happened or when the launch was scripted to fail; the
        // third case has one good launch and expects none.
        bool storeExpected = c.launched == 0 || !c.launches.empty();
        EXPECT_EQ(app.opened, storeExpected ? std::vector<std::string>{kStorePage}
                                            : std::vector<std::string>{});
        EXPECT_EQ(own.log().Contains(std::string("OpenURL ") + kStorePage), storeExpected)
            << "logged, not opened";
    }
}

TEST_F(Rating, WithoutAnInAppReviewTheStorePageOpens) {
    Launch(false);
    PressRate();
    EXPECT_EQ(opened(), std::vector<std::string>{kStorePage});
    PressRate();
    EXPECT_EQ(opened().size(), 2u) << "every launch falls back again";
}

TEST_F(Rating, OnTheDesktopTheStorePageGoesToTheBrowser) {
    std::vector<std::string> browser;
    // Installed before Launch so the scene runs on it from the start. The callback records the
    // address and reports success, so no real browser opens.
    engine.SetApplication(std::make_unique<sdl::DesktopApplication>("org.example.blocks",
                                                                    [&](const std::string& url) {
                                                                        browser.push_back(url);
                                                                        return true;
                                                                    }));
    Launch(false);
    PressRate();
    EXPECT_EQ(browser, std::vector<std::string>{
                           "https://play.google.com/store/apps/details?id=org.example.blocks"});
}

TEST_F(Rating, ALaunchDuringTheStartUpRequestReplacesItWithAForcedOne) {
    engine.log().SetEcho(false);
    auto owned = std::make_unique<ScriptedReview>(engine);
    review = owned.get();
    // Has to be set before the scene makes its start-up request, so the setup is spelled out here
    // instead of using Launch, which builds the scene in the same call.
    review->holdRequests = true;
    engine.SetReview(std::move(owned));
    enginetest::UseMemoryServices(engine);
    app::BuildScene(engine);
    engine.StepFrames(2);
    ASSERT_EQ(review->requests, 1);
    // From here answers are posted at once, while the start-up request's answer stays held; the
    // forced request can finish first.
    review->holdRequests = false;
    AppRatingManager::Instance->RateAndReview();
    engine.StepFrames(3);
    EXPECT_EQ(review->requests, 2) << "a forced request of its own";
    EXPECT_EQ(review->launchedTokens, std::vector<std::string>{"ticket-2"});
    // Delivers ticket-1 after ticket-2 has been launched; if it were still accepted, the manager
    // would hold a ticket again.
    review->ReleaseHeld();  // the stopped start-up request answers late
    engine.StepFrames(3);
    EXPECT_FALSE(AppRatingManager::Instance->hasReviewTicket()) << "its answer went nowhere";
}

TEST(StorePage, CarriesTheIdentifierAsAQueryValue) {
    struct Case {
        const char* address;
        const char* identifier;
        const char* page;
    };
    // The cases cover an address with and without a trailing slash, which must not double, and an
    // identifier escaped byte by byte: a space becomes %20, and the two UTF-8 bytes of the
    // accented letter become %C3%A9.
    const Case cases[] = {
        {"https://play.google.com", "com.blockpuzzle.game",
         "https://play.google.com/store/apps/details?id=com.blockpuzzle.game"},
        {"https://store.example/", "a b&c=d#e",
         "https://store.example/store/apps/details?id=a%20b%26c%3Dd%23e"},
        {"https://store.example", "caf\xc3\xa9",
         "https://store.example/store/apps/details?id=caf%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppRatingManager::StorePage(c.address, c.identifier), c.page);
}

}  // namespace
