// The round's deal stream and the engine's deal stream of the same seed draw the same numbers:
// the rules keep a generator of their own (they use no engine), and a seed must go on dealing
// the game it dealt before.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "rules/DealStream.h"

namespace {

TEST(DealStream, DrawsWhatTheEnginesDealStreamOfTheSameSeedDraws) {
    for (std::uint64_t seed : {0ull, 1ull, 0x5eedull, 18446744073709551557ull}) {
        eng::Engine engine;
        engine.log().SetEcho(false);
        engine.SeedRandom(seed);
        rules::DealStream deals(seed);
        for (std::uint32_t bound : {14u, 4u, 2u, 1u, 3u, 1000u, 4294967295u}) {
            for (int k = 0; k < 50; ++k)
                ASSERT_EQ(deals.Below(bound), engine.dealRandom().Below(bound))
                    << seed << " " << bound;
        }
    }
}

}  // namespace
