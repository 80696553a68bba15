/*
 * Checks how a command line, or the query of a page address, becomes the game's options, and how
 * bad input is refused. ParseOptions takes the arguments and returns the options together with an
 * error text, which is empty on success. ArgsFromQuery comes before it for a page address: it
 * turns the query into the same kind of arguments and reports its own errors through a separate
 * string. The tests therefore look at the error first and read the options only when it is empty.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One refused command line. The arguments start with the first option; no program name comes
// before them.
struct BadLine {
    const char* name;  // the case's name in the test list
    std::vector<std::string> args;
    std::string error;  // the start of the message
};

// The quotes make an empty argument or a leading space visible when a failing case is printed.
void PrintTo(const BadLine& line, std::ostream* os) {
    for (const auto& arg : line.args) *os << "'" << arg << "' ";
}

class RefusedCommandLine : public testing::TestWithParam<BadLine> {};

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
// A line that is wrongly accepted has an empty error, which gives npos and fails too.
TEST_P(RefusedCommandLine, NamesWhatIsWrong) {
    app::ParseResult r = app::ParseOptions(GetParam().args);
    EXPECT_EQ(r.error.rfind(GetParam().error, 0), 0u) << r.error;
}

// Each row should break one rule only, so that its message can have one cause. "EmptyScreenshot"
// also passes --frames, or the missing frame count could be blamed instead. "SeedPast64Bits" is
// 2^64, one more than the largest seed. In "OptionAsValue", --log takes "--frames" as its file
// name, which leaves 'x' to be read as an option.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    testing::Values(
        BadLine{"UnknownOption", {"--fast"}, "unknown option '--fast'"},
        BadLine{"MissingValue", {"--frames"}, "--frames needs a value"},
        BadLine{"TrailingLetter", {"--frames", "12x"}, "--frames needs a whole number, not '12x'"},
        BadLine{"NegativeFrames", {"--frames", "-3"}, "--frames needs a whole number"},
        BadLine{"EmptySeed", {"--seed", ""}, "--seed needs a value, not an empty text"},
        BadLine{
            "SeedPast64Bits", {"--seed", "18446744073709551616"}, "--seed needs a whole number"},
        BadLine{"NegativeMoveCount",
                {"--autoplay-moves", "-1"},
                "--autoplay-moves needs a whole number"},
        BadLine{"LeadingSpace", {"--frames", " 5"}, "--frames needs a whole number"},
        BadLine{
            "ScreenshotWithoutFrames", {"--screenshot", "a.png"}, "--screenshot needs --frames N"},
        // An empty folder or file once fell back, silently, to the default or to nothing.
        BadLine{"EmptyDataDir", {"--data-dir", ""}, "--data-dir needs a value, not an empty text"},
        BadLine{"EmptyLog", {"--log", ""}, "--log needs a value, not an empty text"},
        BadLine{"EmptyScreenshot",
                {"--screenshot", "", "--frames", "2"},
                "--screenshot needs a value, not an empty text"},
        BadLine{"UnknownAdOperation", {"--ads-fault", "sing:A"}, "--ads-fault: "},
        BadLine{"LowerCaseNetwork",
                {"--ads-fault", "init:a"},
                "--ads-fault: unknown ad network 'a' (A, B or C)"},
        BadLine{"AdFaultWithoutNetworks", {"--ads-fault", "load"}, "--ads-fault: 'load...' is not"},
        BadLine{"UnknownServicesCount", {"--services-fault", "fetch:x"}, "--services-fault: "},
        BadLine{"LeaderboardScheme", {"--leaderboard", "ftp://h:1"}, "--leaderboard: "},
        BadLine{"LeaderboardHost", {"--leaderboard", "http://:8080"}, "--leaderboard: "},
        BadLine{"LeaderboardPort", {"--leaderboard", "http://h:99999"}, "--leaderboard: "},
        // The first fault stops the reading: later options are not looked at.
        BadLine{"OptionAsValue", {"--log", "--frames", "x"}, "unknown option 'x'"},
        // The wall clock paces headless frames only; a window is always paced.
        BadLine{"RealtimeWindow", {"--realtime"}, "--realtime needs --headless"},
        BadLine{"RealtimeScreenshot",
                {"--headless", "--realtime", "--frames", "3", "--screenshot", "s.png"},
                "--screenshot needs fixed frames, not --realtime"}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

// Both fault lists follow one grammar: items separated by commas, fields by colons, none of
// them empty; the list itself not empty.
TEST(CommandLine, BothFaultListsRefuseTheSameMalformedLists) {
    struct Malformed {
        std::string list;
        std::string why;
    };
    // The lists mix words of both options on purpose. The message is about the shape of the list,
    // so it must be the same whichever option reads it: "fetch:" is an empty field even for
    // --ads-fault.
    const Malformed lists[] = {
        {",", "an empty item in ','"},
        {"init:A,,", "an empty item in 'init:A,,'"},
        {",fetch", "an empty item in ',fetch'"},
        {"init::A", "an empty field in 'init::A'"},
        {"fetch:", "an empty field in 'fetch:'"},
    };
    for (const char* option : {"--ads-fault", "--services-fault"}) {
        for (const Malformed& m : lists) {
            app::ParseResult r = app::ParseOptions({option, m.list});
            // The whole message is compared here, not only its start, so the option's name and the
            // quoted list must match as well.
            EXPECT_EQ(r.error, std::string(option) + ": " + m.why) << option << " " << m.list;
        }
        // An empty list gets the general message for a missing text, without the colon that
        // introduces a fault list's own errors.
        EXPECT_EQ(app::ParseOptions({option, ""}).error,
                  std::string(option) + " needs a value, not an empty text");
    }
}

// The values differ from one another, so a value that landed in the wrong field would show. The
// seed is 2^64 - 1, the largest that fits.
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
    // Stops the test here, because the fields say nothing useful after a refused line.
    ASSERT_EQ(r.error, "");
    const app::Options& o = r.options;
    // Asking for help does not stop the other options from being filled in.
    EXPECT_TRUE(o.headless && o.showcase && o.debug && o.autoplay && o.help);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.logFile, "l.txt");
    EXPECT_EQ(o.screenshot, "s.png");
    using eng::ads::Network;
    EXPECT_TRUE(o.houseAds.of(Network::B).init && o.houseAds.of(Network::C).show);
    // The neighbours must stay off: a fault for B's init must not touch A's init or B's show.
    EXPECT_FALSE(o.houseAds.of(Network::A).init || o.houseAds.of(Network::B).show);
    EXPECT_TRUE(o.servicesFault.has_value());
    ASSERT_TRUE(o.leaderboard.has_value());
    // The slash at the end of the address is dropped from the stored base.
    EXPECT_EQ(o.leaderboard->base, "http://127.0.0.1:8080");
}

// The count alone switches the built-in player on, even when it is 0, so a count of 0 must not be
// taken for "not given".
TEST(CommandLine, AMoveCountForTheBuiltInPlayerTurnsItOn) {
    app::ParseResult r = app::ParseOptions({"--autoplay-moves", "0"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.autoplay);
    EXPECT_EQ(r.options.autoplayMoves, 0);
    EXPECT_FALSE(app::ParseOptions({"--autoplay"}).options.autoplayMoves) << "no end by default";
}

// --realtime stands before --headless here and is still accepted, so the rule that ties them can
// be judged only after the whole line has been read.
TEST(CommandLine, RealtimeGoesWithHeadless) {
    app::ParseResult r = app::ParseOptions({"--realtime", "--headless", "--frames", "9"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless && r.options.realtime);
    EXPECT_FALSE(app::ParseOptions({"--headless"}).options.realtime);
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

// A page address's query reaches the same options as the command line.
TEST(AddressOptions, AQueryBecomesTheSameArguments) {
    struct Case {
        std::string query;
        std::vector<std::string> args;
    };
    // A flag counts as on when it is 1 or has no value, and is left out when it is 0 or false.
    // Empty parts between two & signs are skipped. Escapes are decoded, so init%3AB%2Cload:A
    // becomes init:B,load:A.
    const Case cases[] = {
        {"", {}},
        {"?", {}},
        {"?seed=7", {"--seed", "7"}},
        {"?debug=1&autoplay", {"--debug", "--autoplay"}},
        {"?debug=0&autoplay=false", {}},
        {"?frames=600&&seed=3", {"--frames", "600", "--seed", "3"}},
        {"?ads-fault=init%3AB%2Cload:A", {"--ads-fault", "init:B,load:A"}},
        {"?services-fault=fetch:4", {"--services-fault", "fetch:4"}},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that a message from one query cannot show up in the
        // next.
        std::string error;
        EXPECT_EQ(app::ArgsFromQuery(c.query, error), c.args) << c.query;
        EXPECT_EQ(error, "") << c.query;
    }
    std::string error;
    // Sends a query through both stages, to show that the arguments it yields are ones that
    // ParseOptions accepts.
    app::ParseResult r = app::ParseOptions(app::ArgsFromQuery("?seed=9&debug=1&frames=5", error));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.seed, 9u);
    EXPECT_TRUE(r.options.debug);
    EXPECT_EQ(r.options.frames, 5);
}

TEST(AddressOptions, WhatAPageCannotSetIsRefused) {
    // Three kinds of refusal: options that the command line knows but a page may not set, such as
    // --log; escapes that are not two hexadecimal digits, as in %zz and the cut-off %4; and a name
    // that no option has.
    for (const char* query : {"?data-dir=/etc", "?log=x", "?headless=1", "?screenshot=a.png",
                              "?seed=%zz", "?seed=%4", "?fast=1"}) {
        std::string error;
        app::ArgsFromQuery(query, error);
        EXPECT_NE(error, "") << query;
    }
    // A value the table refuses is refused as on the command line.
    std::string error;
    // ArgsFromQuery passes 12x on without judging it, so its own error stays empty and the refusal
    // comes from ParseOptions. A caller has to check both errors.
    app::ParseResult r = app::ParseOptions(app::ArgsFromQuery("?frames=12x", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(r.error.rfind("--frames needs a whole number", 0), 0u) << r.error;
}

}  // namespace
