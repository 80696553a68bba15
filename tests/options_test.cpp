#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BadLine {
    std::vector<std::string> args;
    std::string error;  // the start of the message
};

class RefusedCommandLine : public testing::TestWithParam<BadLine> {};

TEST_P(RefusedCommandLine, NamesWhatIsWrong) {
    app::ParseResult r = app::ParseOptions(GetParam().args);
    EXPECT_EQ(r.error.rfind(GetParam().error, 0), 0u) << r.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    testing::Values(BadLine{{"--fast"}, "unknown option '--fast'"},
                    BadLine{{"--frames"}, "--frames needs a value"},
                    BadLine{{"--frames", "12x"}, "--frames needs a whole number, not '12x'"},
                    BadLine{{"--frames", "-3"}, "--frames needs a whole number"},
                    BadLine{{"--seed", ""}, "--seed needs a whole number"},
                    BadLine{{"--seed", "18446744073709551616"}, "--seed needs a whole number"},
                    BadLine{{"--frames", " 5"}, "--frames needs a whole number"},
                    BadLine{{"--screenshot", "a.png"}, "--screenshot needs --frames N"},
                    BadLine{{"--ads-fault", "sing:A"}, "--ads-fault: "},
                    BadLine{{"--services-fault", "fetch:x"}, "--services-fault: "},
                    BadLine{{"--leaderboard", "ftp://h:1"}, "--leaderboard: "},
                    BadLine{{"--leaderboard", "http://:8080"}, "--leaderboard: "},
                    BadLine{{"--leaderboard", "http://h:99999"}, "--leaderboard: "},
                    // The first fault stops the reading: later options are not looked at.
                    BadLine{{"--log", "--frames", "x"}, "unknown option 'x'"}));

TEST(CommandLine, EveryOptionReachesItsField) {
    app::ParseResult r = app::ParseOptions({"--headless",
                                            "--frames",
                                            "120",
                                            "--seed",
                                            "18446744073709551615",
                                            "--data-dir",
                                            "d",
                                            "--log",
                                            "l.txt",
                                            "--screenshot",
                                            "s.png",
                                            "--showcase",
                                            "--debug",
                                            "--autoplay",
                                            "--ads-fault",
                                            "init:B,show:C",
                                            "--services-fault",
                                            "fetch:4",
                                            "--leaderboard",
                                            "http://127.0.0.1:8080/",
                                            "-h"});
    ASSERT_EQ(r.error, "");
    const app::Options& o = r.options;
    EXPECT_TRUE(o.headless && o.showcase && o.debug && o.autoplay && o.help);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.logFile, "l.txt");
    EXPECT_EQ(o.screenshot, "s.png");
    using eng::ads::Network;
    EXPECT_TRUE(o.houseAds.of(Network::B).init && o.houseAds.of(Network::C).show);
    EXPECT_FALSE(o.houseAds.of(Network::A).init || o.houseAds.of(Network::B).show);
    EXPECT_TRUE(o.servicesFault.has_value());
    ASSERT_TRUE(o.leaderboard.has_value());
    EXPECT_EQ(o.leaderboard->base, "http://127.0.0.1:8080");
}

TEST(CommandLine, NoOptionsMeansAWindowedGameWithDefaults) {
    app::ParseResult r = app::ParseOptions({});
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.options.headless);
    EXPECT_FALSE(r.options.frames);
    EXPECT_FALSE(r.options.servicesFault);
    EXPECT_FALSE(r.options.leaderboard) << "the embedded leaderboard serves";
    for (auto faults : r.options.houseAds.faults) {
        EXPECT_FALSE(faults.init || faults.load || faults.show);
    }
}

}  // namespace
