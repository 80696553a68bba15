#pragma once
#include <functional>
#include <memory>
#include <string>

#include "game_fixture.h"
#include "platform/Analytics.h"
#include "platform/services/FaultPlan.h"
#include "platform/services/FaultyServices.h"
#include "platform/services/LocalServices.h"
#include "services/OnlineLeaderBoard.h"

// The whole game over the embedded leaderboard behind the fault backend. Each test launches
// the scene itself, after choosing its faults and what the leaderboard holds.
class OnlineFixture : public GameFixture {
  protected:
    using Op = eng::services::FaultPlan::Op;
    static constexpr const char* kMe = "me-0001";
    // Start-up, sign-in and the first fetch: each answer lands the frame after its request.
    static constexpr int kSettleFrames = 6;

    eng::services::LocalServices* local = nullptr;
    eng::services::FaultyServices* faulty = nullptr;
    int ready = 0;  // times OnServicesReady was raised

    void SetUp() override {}

    void Launch(const std::string& faults = "",
                const std::function<void(eng::services::LocalServices&)>& seed = {},
                bool debug = false, int settleFrames = kSettleFrames) {
        engine.log().SetEcho(false);
        auto post = [this](std::function<void()> work) { engine.Post(std::move(work)); };
        auto owned = std::make_unique<eng::services::LocalServices>(engine.completions());
        local = owned.get();
        local->set_playerId(kMe);
        if (seed) seed(*local);
        auto wrapped =
            std::make_unique<eng::services::FaultyServices>(std::move(owned), Plan(faults), post);
        faulty = wrapped.get();
        engine.SetServices(std::move(wrapped));
        app::SceneOptions options;
        options.debug = debug;
        app::BuildScene(engine, options);
        OnlineLeaderBoard::OnServicesReady.Add([this] { ++ready; });
        player = &engine.CreateObject("Player").AddBehaviour<app::Player>();
        engine.StepFrames(settleFrames);
    }

    static eng::services::FaultPlan Plan(const std::string& faults) {
        if (faults.empty()) return {};
        std::string error;
        auto plan = eng::services::FaultPlan::Parse(faults, error);
        EXPECT_TRUE(plan) << error;
        return plan ? *plan : eng::services::FaultPlan{};
    }

    OnlineLeaderBoard& client() { return *OnlineLeaderBoard::Instance; }
    GameManager& game() { return *engine.FindFirst<GameManager>(); }
    eng::Object& connectionPanel() { return *ui().connectionUi; }
    eng::Button& playButton() {
        return *ui().startMenuUI->gameObject().FindChild("PlayButton")->GetBehaviour<eng::Button>();
    }
    eng::Object& loadingRing() { return ui().PlayButtonLoading->gameObject(); }

    // The leaderboard's score for this player, -1 when it holds none.
    double Stored() {
        auto& board = local->boards()["scores"];
        auto it = board.find(kMe);
        return it == board.end() ? -1 : it->second;
    }

    std::vector<eng::RecordingAnalytics::Event> LevelEvents() {
        std::vector<eng::RecordingAnalytics::Event> out;
        for (auto& e : static_cast<eng::RecordingAnalytics&>(engine.analytics()).events) {
            if (e.name == "af_level_achieved") out.push_back(e);
        }
        return out;
    }

    // Plays a round that ends at once: a checkerboard and three pieces that fit nowhere. The
    // faults are armed as the round ends, before the end screen's fetch.
    void PlayARoundThatEnds(const std::string& faultsAtEnd = "") {
        SetBoard(Checkerboard());
        StartRound();
        DealSquares();
        faulty->Arm(Plan(faultsAtEnd));
        board().FetchIfCanPlaceInBlocks();
        Await([&] { return ui().endPanel()->activeSelf(); }, 120, "the end screen");
    }
};
