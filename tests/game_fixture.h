#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Player.h"
#include "app/Scene.h"
#include "board/GCell.h"
#include "board/GMatrix.h"
#include "board/GShap.h"
#include "board/GShapCreator.h"
#include "board/GShapStorage.h"
#include "board/ShapOfNumber.h"
#include "engine_test_util.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"
#include "state/GameManager.h"
#include "ui/GameUI.h"
#include "ui/StartMenu.h"

// The whole game scene in a headless engine, with a Player that gestures through pointer
// input, and helpers to set the board and the tray up for a case.
class GameFixture : public ::testing::Test {
  protected:
    static constexpr float kStep = 1.0f / 60.0f;

    eng::Engine engine;
    app::Player* player = nullptr;

    void SetUp() override {
        engine.log().SetEcho(false);
        enginetest::UseMemoryServices(engine);
        app::BuildScene(engine);
        player = &engine.CreateObject("Player").AddBehaviour<app::Player>();
        engine.StepFrames(3);
    }

    GMatrix& board() { return *GMatrix::matrix(); }
    GShapCreator& tray() { return *board().shapCreator; }
    GShapStorage& storage() { return *board().shapStorage; }
    GameUI& ui() { return *GameManager::GameUi(); }

    // Presses play (the button unlocks once the online score is known) and waits for the
    // round's set-up and its pieces.
    void StartRound() {
        Await([&] { return startButtonReady(); }, 120, "the play button to unlock");
        player->Click(*ui().startMenuUI->gameObject().FindChild("PlayButton"));
        app::PlayOut(engine, *player);
        // A fresh deal fills every slot; a resumed round may bring back a tray with slots used.
        Await([&] { return tray().shap1 || tray().shap2 || tray().shap3; }, 30,
              "the round's pieces in the tray");
        engine.StepFrames(2);
    }

    bool startButtonReady() {
        auto* play = ui().startMenuUI->gameObject().FindChild("PlayButton");
        return play && play->GetBehaviour<eng::Button>()->interactable();
    }

    template <class F>
    [[nodiscard]] bool StepUntil(F done, int maxFrames) {
        return enginetest::StepUntil(engine, done, maxFrames, kStep);
    }
    // A wait a helper cannot go on without: one that times out ends the test, failed.
    template <class F>
    void Await(F done, int maxFrames, const std::string& what) {
        enginetest::Await(engine, done, maxFrames, what, kStep);
    }

    // Rows given top down, '#' filled. The board is rebuilt through the board save, so the
    // units are the game's own.
    void SetBoard(const std::vector<std::string>& rowsTopDown) {
        int n = board().mColumn;
        std::string text(static_cast<size_t>(n * n), '0');
        for (int j = 0; j < n; ++j) {
            const std::string& row = rowsTopDown[static_cast<size_t>(n - 1 - j)];
            for (int i = 0; i < n; ++i) {
                if (row[static_cast<size_t>(i)] == '#') text[static_cast<size_t>(i * n + j)] = '1';
            }
        }
        engine.prefs().SetString("BoardState", text);
    }

    // A checkerboard of holes: nothing bigger than one unit fits.
    static std::vector<std::string> Checkerboard() {
        return {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#",
                "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"};
    }

    // Deals three squares (2 × 2, 3 × 3, 2 × 2): none fits on a checkerboard.
    void DealSquares() {
        PutInTray(0, 5);
        PutInTray(1, 6);
        PutInTray(2, 5);
    }

    // Replaces tray slot k (0..2) with a piece of the given catalogue key; -1 empties it.
    GShap* PutInTray(int slot, int key) {
        eng::Ref<GShap>* slots[] = {&tray().shap1, &tray().shap2, &tray().shap3};
        if (GShap* old = slots[slot]->get()) engine.DestroyImmediate(old->gameObject());
        slots[slot]->reset();
        if (key < 0) return nullptr;
        const eng::Template* t = ShapOfNumber::GetShap(key);
        eng::Object& copy = engine.templates().Instantiate(*t, &tray().gameObject());
        copy.set_localScale({GShap::ShapStarScale, GShap::ShapStarScale, GShap::ShapStarScale});
        eng::Vec2 s = tray().gameObject().size();
        float a = s.x * 0.3333f;
        copy.set_position(tray().gameObject().TransformPoint({a * slot + a / 2, s.y / 2, 0}));
        GShap* piece = copy.GetBehaviour<GShap>();
        *slots[slot] = eng::Ref<GShap>(piece);
        return piece;
    }

    // Presses the piece and drags it to `to` over a few frames, keeping the pointer down until
    // the piece has grown to its full size.
    void HoldAt(GShap& piece, eng::Vec2 to) {
        eng::Vec2 from = piece.gameObject().position().xy();
        engine.input().Press(from);
        engine.Step(kStep);
        for (int k = 1; k <= 6; ++k) {
            engine.input().Move(from + (to - from) * (static_cast<float>(k) / 6));
            engine.Step(kStep);
        }
        engine.StepFrames(12);
    }

    int OccupiedCells() {
        const Int2dArray& m = board().blockPrincipal->matrix;
        int n = 0;
        for (int p = 0; p < m.length(); ++p) n += m[p] != 0 ? 1 : 0;
        return n;
    }

    int BoardUnits() {
        int n = 0;
        for (auto& u : board().blockPrincipal->gUnits()) n += u ? 1 : 0;
        return n;
    }

    int CountObjects(const std::string& name) {
        int n = 0;
        std::vector<eng::Object*> stack = engine.roots();
        while (!stack.empty()) {
            eng::Object* o = stack.back();
            stack.pop_back();
            if (o->name() == name && o->activeInHierarchy()) ++n;
            for (eng::Object* c : o->children()) stack.push_back(c);
        }
        return n;
    }
};
