/*
 * Checks the piece templates and the key lookup over them: numbered keys, the data on each piece,
 * and the spread of random draws. Each test fills its own engine with templates in SetUp.
 * ShapOfNumber is reached through static calls, so it is told to forget before and after each
 * test, which keeps one engine's templates out of the next test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/Catalogue.h"
#include "board/GShap.h"
#include "board/ShapOfNumber.h"
#include "platform/Engine.h"
#include "platform/Templates.h"

namespace {

class Catalogue : public ::testing::Test {
  protected:
    eng::Engine engine;
    void SetUp() override {
        engine.log().SetEcho(false);
        ShapOfNumber::Forget();
        app::RegisterTemplates(engine);
    }
    void TearDown() override { ShapOfNumber::Forget(); }
};

TEST_F(Catalogue, KeysRunFromZeroAndKeyThreeIsOneUnit) {
    auto templates = engine.templates().LoadAll("Shaps");
    ASSERT_GE(templates.size(), 13u);
    ShapOfNumber& catalogue = ShapOfNumber::instante();
    ASSERT_EQ(catalogue.listSpritNumber.size(), templates.size());
    for (int key = 0; key < static_cast<int>(templates.size()); ++key) {
        EXPECT_NE(ShapOfNumber::GetShap(key), nullptr) << key;
    }
    eng::Object& unit = engine.templates().Instantiate(*ShapOfNumber::GetShap(3));
    const Int2dArray& layout = unit.GetBehaviour<GShap>()->matrix;
    EXPECT_EQ(layout.length(), 1);
    EXPECT_EQ(layout[0], 1);
    EXPECT_TRUE(engine.log().Contains("3 : Shap 3"));
}

TEST_F(Catalogue, EveryPieceTurnsAsItsLayoutAllows) {
    for (const eng::Template* t : engine.templates().LoadAll("Shaps")) {
        eng::Object& copy = engine.templates().Instantiate(*t);
        GShap* piece = copy.GetBehaviour<GShap>();
        ASSERT_NE(piece, nullptr) << t->name;
        // The turn count on the piece must agree with the one worked out from its own matrix.
        EXPECT_EQ(piece->countRotate, Int2dArray::NumberOfRotate(piece->matrix)) << t->name;
        EXPECT_GT(piece->offsetPosition.y, 0) << t->name << " floats above the finger";
        EXPECT_TRUE(piece->blocksParent) << t->name;
        EXPECT_TRUE(piece->rotationArrows) << t->name;
    }
}

TEST_F(Catalogue, DrawsEveryKeyAboutEquallyOften) {
    ShapOfNumber& catalogue = ShapOfNumber::instante();
    engine.SeedRandom(7);
    std::map<const eng::Template*, int> counts;
    const int draws = 14000;
    for (int i = 0; i < draws; ++i) counts[ShapOfNumber::GetShap()]++;
    // With 14 templates, for example, each is expected 1000 times and may come up 850 to 1150
    // times.
    double expected =
        static_cast<double>(draws) / static_cast<double>(catalogue.listSpritNumber.size());
    // A template that was never drawn has no entry in counts, and the loop below would pass over
    // it, so the sizes are compared first.
    ASSERT_EQ(counts.size(), catalogue.listSpritNumber.size());
    for (auto& [t, n] : counts) EXPECT_NEAR(n, expected, expected * 0.15) << t->name;
}

}  // namespace
