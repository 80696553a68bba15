#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Scene.h"
#include "board/GMatrix.h"
#include "engine_test_util.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "state/GameManager.h"
#include "ui/Box.h"
#include "ui/GameUI.h"
#include "ui/InGame.h"
#include "ui/StartMenu.h"

// The whole game scene in a headless engine, stepped at 60 frames per second, with a short
// "lineWin" recording so that its plays can be counted.
class HudFixture : public ::testing::Test {
  protected:
    static constexpr float kStep = 1.0f / 60.0f;

    eng::Engine engine;

    void SetUp() override { Build(); }

    // The scene from the stored state in engine.prefs() at that moment.
    void Build() {
        engine.log().SetEcho(false);
        engine.SetBuildDrawList(false);
        app::SceneOptions options;
        auto clip = std::make_shared<eng::AudioClip>();
        clip->name = "lineWin";
        clip->samples.assign(64, 0.0f);
        options.clips["lineWin"] = clip;
        enginetest::UseMemoryServices(engine);
        app::BuildScene(engine, options);
        engine.StepFrames(2);
    }

    GameUI& ui() { return *GameManager::GameUi(); }
    InGame& hud() { return *ui().inGameUI; }
    StartMenu& menu() { return *ui().startMenuUI; }
    GameManager& game() { return *engine.FindFirst<GameManager>(); }

    template <class F>
    [[nodiscard]] bool StepUntil(F done, int maxFrames) {
        return enginetest::StepUntil(engine, done, maxFrames, kStep);
    }

    // Play pressed: waits for the round's set-up (its last log line is "Called").
    void StartRound() {
        engine.log().Clear();
        ui().StartGame(true);
        enginetest::Await(
            engine, [&] { return engine.log().Contains("Called"); }, 30, "the round's set-up");
        engine.Step(kStep);
    }

    // Lets the displayed score catch up with the real one.
    void CatchUp(int maxFrames = 5000) {
        enginetest::Await(
            engine, [&] { return hud()._score() == GameManager::Score(); }, maxFrames,
            "the displayed score to catch up");
        engine.Step(kStep);
    }

    int LineWinPlays() {
        auto& audio = dynamic_cast<eng::NullAudio&>(engine.audio());
        int n = 0;
        for (const auto& p : audio.plays) n += p.clip == "lineWin" ? 1 : 0;
        return n;
    }

    // Active direct children of the HUD made from a template (named after it).
    int HudChildren(const std::string& name) {
        int n = 0;
        for (eng::Object* c : hud().gameObject().children()) {
            if (!c->destroyed() && c->activeSelf() && c->name() == name) ++n;
        }
        return n;
    }

    eng::Object* LastHudChild(const std::string& name) {
        eng::Object* found = nullptr;
        for (eng::Object* c : hud().gameObject().children()) {
            if (!c->destroyed() && c->name() == name) found = c;
        }
        return found;
    }

    float GaugeWidth() { return hud().inGameGauge->gameObject().size().x; }

    int ChestsOnGauge() {
        int n = 0;
        for (eng::Object* c : hud().inGameGauge->gameObject().children()) {
            if (!c->destroyed() && c->GetBehaviour<Box>()) ++n;
        }
        return n;
    }
};
