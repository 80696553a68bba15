// The seeded random source and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "engine_test_util.h"

namespace {

std::vector<int> Draws(eng::Random& r, int n, int lo, int hi) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(r.Range(lo, hi));
    return out;
}

TEST(Random, SameSeedSameSequence) {
    eng::Random a(42), b(42), c(43);
    auto first = Draws(a, 50, 0, 1000);
    EXPECT_EQ(first, Draws(b, 50, 0, 1000));
    EXPECT_NE(first, Draws(c, 50, 0, 1000));
    a.Seed(42);  // seeding again starts the sequence over
    EXPECT_EQ(Draws(a, 50, 0, 1000), first);
    EXPECT_EQ(a.Range(0.f, 1.f), b.Range(0.f, 1.f));
}

TEST(Random, IntegersExcludeTheUpperBound) {
    struct Row {
        int lo, hi;
    };
    const Row rows[] = {{0, 2}, {-3, 4}, {10, 11}, {5, 5}, {7, 3}};
    eng::Random r(7);
    for (const Row& row : rows) {
        std::set<int> seen;
        for (int v : Draws(r, 2000, row.lo, row.hi)) seen.insert(v);
        std::set<int> expected;
        for (int v = row.lo; v < row.hi; ++v) expected.insert(v);
        if (row.hi <= row.lo) expected = {row.lo};  // an empty range gives its lower end
        EXPECT_EQ(seen, expected) << row.lo << ".." << row.hi;
    }
}

TEST(Random, FloatsStayWithinBothEndsAndSpreadOut) {
    eng::Random r(11);
    int low = 0, high = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = r.Range(-2.f, 3.f);
        ASSERT_GE(v, -2.f);
        ASSERT_LE(v, 3.f);
        low += v < -1.5f;
        high += v > 2.5f;
    }
    EXPECT_NEAR(low / 20000.0, 0.1, 0.02);
    EXPECT_NEAR(high / 20000.0, 0.1, 0.02);
    EXPECT_EQ(r.Range(4.f, 4.f), 4.f);
}

// Every engine starts from the same default seed, so comparing two seeded engines proves
// nothing: seeding must change the draws, and one seed must give one sequence.
TEST(Random, SeedingTheEngineChangesBothStreamsAndOneSeedGivesOneGame) {
    eng::Engine unseeded, a, b, other;
    a.SeedRandom(99);
    b.SeedRandom(99);
    other.SeedRandom(100);
    EXPECT_EQ(a.seed(), 99u);
    const auto drawsA = Draws(a.random(), 20, 0, 1000);
    const auto dealsA = Draws(a.dealRandom(), 20, 0, 1000);
    EXPECT_NE(drawsA, Draws(unseeded.random(), 20, 0, 1000)) << "the seed was not used";
    EXPECT_NE(dealsA, Draws(unseeded.dealRandom(), 20, 0, 1000)) << "the deals ignore the seed";
    EXPECT_NE(drawsA, Draws(other.random(), 20, 0, 1000));
    EXPECT_NE(dealsA, Draws(other.dealRandom(), 20, 0, 1000));
    EXPECT_NE(drawsA, dealsA) << "the deals have a stream of their own";
    EXPECT_EQ(drawsA, Draws(b.random(), 20, 0, 1000));
    EXPECT_EQ(dealsA, Draws(b.dealRandom(), 20, 0, 1000));
}

TEST(Random, CosmeticDrawsLeaveTheDealStreamAlone) {
    eng::Engine quiet, noisy;
    quiet.SeedRandom(5);
    noisy.SeedRandom(5);
    std::vector<int> a, b;
    for (int i = 0; i < 30; ++i) {
        a.push_back(quiet.dealRandom().Range(0, 13));
        for (int k = 0; k < i % 4; ++k) noisy.random().Range(0.f, 1.f);  // effects, ads, ...
        b.push_back(noisy.dealRandom().Range(0, 13));
    }
    EXPECT_EQ(a, b);
}

// The mapping from the generator's bits to a range is our own: every bound is exactly
// uniform, the widest range works, and the first draws of a seed are pinned, because the
// standard library's distributions differ between libstdc++ and libc++.
TEST(Random, OurOwnMappingIsUniformAndPinned) {
    eng::Random r(3);
    std::vector<int> counts(7, 0);
    for (int i = 0; i < 70000; ++i) counts[r.Below(7)]++;
    for (int n : counts) EXPECT_NEAR(n, 10000, 400);
    eng::Random wide(4);
    bool sawNegative = false, sawPositive = false;
    for (int i = 0; i < 200; ++i) {
        int v = wide.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        EXPECT_LT(v, std::numeric_limits<int>::max());
        sawNegative |= v < 0;
        sawPositive |= v > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive);
    // The standard fixes the 64-bit Mersenne Twister's output: 14514284786278117030 first for
    // the seed 5489. Our mapping of it must not move either.
    eng::Random pinned(5489);
    EXPECT_EQ(pinned.Below(1u << 31), static_cast<std::uint32_t>(14514284786278117030ull >> 33));
}

TEST(Log, EntriesKeepLevelAndText) {
    eng::Engine engine;
    engine.log().SetEcho(false);
    eng::Log::Info("board ready");
    eng::Log::Warning("slow frame");
    eng::Log::Error("no sound");
    eng::Log::Info("board ready");
    const auto& e = engine.log().entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].level, eng::LogLevel::Info);
    EXPECT_EQ(e[1].level, eng::LogLevel::Warning);
    EXPECT_EQ(e[2].level, eng::LogLevel::Error);
    EXPECT_EQ(e[1].text, "slow frame");
    EXPECT_EQ(engine.log().Count("board ready"), 2);
    EXPECT_TRUE(engine.log().Contains("no sound"));
    EXPECT_FALSE(engine.log().Contains("no"));  // whole lines only
    engine.log().Clear();
    EXPECT_TRUE(engine.log().entries().empty());
}

TEST(Log, FileGetsLevelAndTextLines) {
    enginetest::TempDir dir;
    auto path = dir.path() / "log.txt";
    {
        eng::Engine engine;
        engine.log().SetEcho(false);
        ASSERT_TRUE(engine.log().OpenFile(path.string()));
        eng::Log::Info("started");
        eng::Log::Warning("low battery");
        eng::Log::Error("save failed");
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"info started", "warning low battery",
                                               "error save failed"}));
}

TEST(Log, EachEngineHasItsOwnSinkWhileItLives) {
    eng::Engine outer;
    {
        eng::Engine inner;
        eng::Log::Info("to inner");
        EXPECT_TRUE(inner.log().Contains("to inner"));
    }
    eng::Log::Info("to outer");
    EXPECT_TRUE(outer.log().Contains("to outer"));
    EXPECT_FALSE(outer.log().Contains("to inner"));
    EXPECT_EQ(&eng::Engine::Current(), &outer);
}

}  // namespace
