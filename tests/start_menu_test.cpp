// The start screen's keys counter and chest.
#include <string>

#include "hud_fixture.h"

namespace {

class StartMenuTest : public HudFixture {
  protected:
    // The animator's flag is separate from _startCount, so the tests check both.
    bool Opening() { return menu().startBoxAnimator->GetBool("isEnoughKeys"); }
};

TEST_F(StartMenuTest, KeysShowOnBothScreensAndAreStored) {
    // The gauge is capped while the text is not: 42 fills 0.42, and 130 fills 1 but reads
    // "130/100". The default of -1 tells a stored 0 from a missing key.
    for (int keys : {0, 42, 100, 130}) {
        menu().set_keys(keys);
        EXPECT_EQ(menu().keys(), keys);
        EXPECT_EQ(menu().keysLeft->text, std::to_string(keys) + "/100");
        EXPECT_FLOAT_EQ(menu().keysGauge->fillAmount, keys >= 100 ? 1.0f : keys / 100.0f);
        EXPECT_EQ(hud().inGameKeys->text, std::to_string(keys));
        EXPECT_EQ(engine.prefs().GetInt("keys", -1), keys);
    }
}

TEST_F(StartMenuTest, NinetyNineKeysDoNotOpenTheChest) {
    menu().set_keys(99);
    const int rotations = GameManager::RotationsLeft();
    menu().OnChestClick();
    EXPECT_FALSE(menu()._startCount);
    EXPECT_FALSE(Opening());
    // Frames are run after the click to show that no countdown starts late.
    engine.StepFrames(3);
    EXPECT_EQ(menu().keys(), 99);
    EXPECT_EQ(GameManager::RotationsLeft(), rotations);
}

TEST_F(StartMenuTest, AnOpeningGrantsRotationsAndTakesExactlyAHundredKeys) {
    // From 130 keys, ten frames leave 120 and ninety more leave 30. The second round also shows
    // that the chest opens again after a finished opening.
    for (int keys : {100, 130}) {
        menu().set_keys(keys);
        const int rotations = GameManager::RotationsLeft();
        menu().OnChestClick();
        ASSERT_TRUE(menu()._startCount);
        EXPECT_TRUE(Opening());
        // The grant varies, so only its range of 8 to 14 is checked, and the label is compared
        // with the measured difference.
        const int granted = GameManager::RotationsLeft() - rotations;
        EXPECT_GE(granted, 8);
        EXPECT_LE(granted, 14);
        EXPECT_EQ(menu().bonusRotation->text, "+" + std::to_string(granted));

        // A click while the keys count down changes nothing.
        engine.StepFrames(10);
        menu().OnChestClick();
        EXPECT_EQ(GameManager::RotationsLeft(), rotations + granted);
        EXPECT_EQ(menu().bonusRotation->text, "+" + std::to_string(granted));
        EXPECT_EQ(menu().keys(), keys - 10);

        // One key per frame, 100 in all; the next frame ends the opening.
        engine.StepFrames(90);
        EXPECT_EQ(menu().keys(), keys - 100);
        EXPECT_TRUE(menu()._startCount);
        engine.Step(kStep);
        EXPECT_FALSE(menu()._startCount);
        EXPECT_EQ(menu()._tempCount, 0);
        EXPECT_FALSE(Opening());
        engine.StepFrames(5);
        EXPECT_EQ(menu().keys(), keys - 100);
        EXPECT_EQ(engine.prefs().GetInt("keys", -1), keys - 100);
    }
}

TEST_F(StartMenuTest, PlayWaitsForTheCountdown) {
    menu().set_keys(100);
    menu().OnChestClick();
    ui().StartGame(true);
    EXPECT_FALSE(GameManager::GameStart());
    // A hundred frames take the keys and one more ends the opening, after which the same StartGame
    // call works.
    engine.StepFrames(101);
    ASSERT_FALSE(menu()._startCount);
    ui().StartGame(true);
    EXPECT_TRUE(GameManager::GameStart());
}

// Built after the keys are stored.
class StartMenuStored : public HudFixture {
  protected:
    // Left empty so that the test can store its keys first and then call Build itself.
    void SetUp() override {}
};

TEST_F(StartMenuStored, StoredKeysAreShownAtStart) {
    engine.prefs().SetInt("keys", 57);
    Build();
    EXPECT_EQ(menu().keys(), 57);
    EXPECT_EQ(menu().keysLeft->text, "57/100");
    EXPECT_EQ(hud().inGameKeys->text, "57");
}

}  // namespace
