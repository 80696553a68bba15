// The seed of a run, in a real scene: the deals follow it alone, whatever else draws random
// numbers, and the debug panel shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Player.h"
#include "app/Scene.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "engine_test_util.h"
#include "platform/Widgets.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/StartMenu.h"

namespace {

// Draws from the engine's random source every frame, as effects, ads and sounds do.
class Noise : public eng::Behaviour {
  protected:
    void Update() override {
        for (int i = 0; i < 3; ++i) engine().random().Range(0, 100);
    }
};

// The first deals of a round with seed 5: each piece's template and its starting turn.
std::vector<std::string> FirstDeals(bool noise) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    engine.SeedRandom(5);
    enginetest::UseMemoryServices(engine);
    app::BuildScene(engine);
    if (noise) engine.CreateObject("Noise").AddBehaviour<Noise>();
    app::Player& player = engine.CreateObject("Player").AddBehaviour<app::Player>();
    GameUI& ui = *GameManager::GameUi();
    eng::Object& play = *ui.startMenuUI->gameObject().FindChild("PlayButton");
    EXPECT_TRUE(enginetest::StepUntil(
        engine, [&] { return play.GetBehaviour<eng::Button>()->interactable(); }, 120));
    player.Click(play);
    app::PlayOut(engine, player);
    std::vector<std::string> dealt;
    GShapCreator& tray = *GMatrix::matrix()->shapCreator;
    for (int deal = 0; deal < 5; ++deal) {
        EXPECT_TRUE(enginetest::StepUntil(
            engine, [&] { return tray.shap1 && tray.shap2 && tray.shap3; }, 60));
        engine.StepFrames(2);  // each piece picks its turn before its first frame
        for (GShap* piece : {tray.shap1.get(), tray.shap2.get(), tray.shap3.get()}) {
            if (!piece) continue;
            dealt.push_back(piece->gameObject().name() + "/" + std::to_string(piece->startTurns));
            engine.DestroyImmediate(piece->gameObject());
        }
    }
    return dealt;
}

TEST(Seed, TheDealsFollowTheSeedWhateverElseDrawsRandomNumbers) {
    const std::vector<std::string> quiet = FirstDeals(false);
    ASSERT_EQ(quiet.size(), 15u);
    EXPECT_EQ(FirstDeals(true), quiet);
}

TEST(Seed, TheDebugPanelShowsTheSeedThatReplaysTheGame) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    engine.SeedRandom(18446744073709551557ull);
    app::SceneOptions options;
    options.debug = true;
    app::BuildScene(engine, options);
    engine.StepFrames(2);
    eng::Object& panel = *GameManager::GameUi()->deBugPanel;
    EXPECT_TRUE(panel.activeInHierarchy());
    eng::Label* seed = panel.FindChild("Seed")->GetBehaviour<eng::Label>();
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->text, "Seed 18446744073709551557");
}

}  // namespace
