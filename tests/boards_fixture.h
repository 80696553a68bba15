#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/Player.h"
#include "app/Scene.h"
#include "board_services.h"
#include "engine_test_util.h"
#include "platform/DrawList.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "state/GameManager.h"
#include "ui/BoardList.h"
#include "ui/GameUI.h"
#include "ui/LeaderboardUi.h"
#include "ui/ScrollView.h"

// The whole game scene in a headless engine against boards answered from a table, with a
// Player that gestures through pointer input. The player signs in as "me".
class BoardsFixture : public ::testing::Test {
  protected:
    static constexpr float kStep = 1.0f / 60.0f;

    eng::Engine engine;
    app::Player* player = nullptr;
    boards::TableServices* services = nullptr;
    int startUpFrames = 0;  // more: the test sees the start-up through

    void SetUp() override {
        engine.log().SetEcho(false);
        auto owned = std::make_unique<boards::TableServices>(engine.completions());
        services = owned.get();
        services->set_playerId("me");
        services->startUpFrames = startUpFrames;
        engine.SetServices(std::move(owned));
        app::BuildScene(engine);
        player = &engine.CreateObject("Player").AddBehaviour<app::Player>();
        if (startUpFrames == 0)
            Await([&] { return engine.services().IsSignedIn(); }, 60, "the sign-in");
    }

    GameUI& ui() { return *GameManager::GameUi(); }
    LeaderboardUi& screen() { return *ui().leaderboardUi; }
    BoardList& list() { return *screen().list; }
    ScrollView& scroll() { return *screen().scroll; }

    template <class F>
    [[nodiscard]] bool StepUntil(F done, int maxFrames) {
        return enginetest::StepUntil(engine, done, maxFrames, kStep);
    }
    template <class F>
    void Await(F done, int maxFrames, const std::string& what) {
        enginetest::Await(engine, done, maxFrames, what, kStep);
    }

    void Click(eng::Object& target) {
        player->Click(target);
        app::PlayOut(engine, *player);
    }
    // The trophy on the start screen, and the screen open with its first board read.
    void OpenFromStart() {
        Click(*ui().startPanel()->FindChild("BoardsButton"));
        ASSERT_TRUE(screen().gameObject().activeSelf());
        Await([&] { return screen().state() != LeaderboardUi::State::Loading; }, 120,
              "the board's answer");
        engine.StepFrames(12);  // faded in
    }
    eng::Object& Tab(const std::string& caption) {
        return eng::Found(screen().gameObject().FindChild("Tab" + caption), "tab " + caption);
    }

    // The texts drawn (nearly opaque) for objects of a name, in drawing order.
    std::vector<std::string> Drawn(const std::string& objectName) {
        std::vector<std::string> out;
        for (const eng::DrawItem* item : engine.BuildDrawList().ByObject(objectName)) {
            if (item->kind == eng::DrawItem::Kind::Text && item->color.a > 0.9f &&
                !item->text.empty())
                out.push_back(item->text);
        }
        return out;
    }
    bool Shows(const std::string& text) {
        for (const auto& item : engine.BuildDrawList().items) {
            if (item.kind == eng::DrawItem::Kind::Text && item.text == text && item.color.a > 0.5f)
                return true;
        }
        return false;
    }
    // The ranks of the rows wholly in view, top down.
    std::vector<std::string> RanksInView() {
        std::vector<std::pair<float, std::string>> rows;
        for (const eng::DrawItem* item : engine.BuildDrawList().ByObject("Rank")) {
            if (item->color.a > 0.99f && !item->text.empty())
                rows.emplace_back(-item->center.y, item->text);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (auto& [y, text] : rows) out.push_back(text);
        return out;
    }
    eng::Vec2 ListCentre() { return app::Player::ScreenCenter(list().gameObject()); }
    // A finger drag over the list, `rise` canvas units up (the content follows it), in strokes
    // that keep to the list.
    void DragList(float rise) {
        const float most = scroll().viewportHeight() * 0.8f;
        for (; std::fabs(rise) > most; rise -= std::copysign(most, rise))
            Stroke(std::copysign(most, rise));
        Stroke(rise);
    }
    void Stroke(float rise) {
        const eng::Vec2 from = ListCentre() - eng::Vec2{0, rise / 2};
        engine.input().Press(from);
        engine.Step(kStep);
        for (int k = 1; k <= 10; ++k) {
            engine.input().Move(from + eng::Vec2{0, rise * static_cast<float>(k) / 10});
            engine.Step(kStep);
        }
        engine.input().Release(from + eng::Vec2{0, rise});
        engine.Step(kStep);
    }
    void Settle() {
        Await([&] { return !scroll().moving(); }, 600, "the list to come to rest");
        engine.Step(kStep);
    }
};
