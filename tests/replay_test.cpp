// Rounds recorded by the game and played back by the program: a finished round's record in
// rounds.jsonl gives the score the game counted for it, and a record with a move the rules
// refuse is refused at that move.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "sdl_test_util.h"

namespace {

using sdltest::ScratchDir;

// Handed to each child process so that sound needs no device: the first entry selects OpenAL
// Soft's null backend, the second SDL's dummy audio driver.
const std::map<std::string, std::string> kQuiet{{"ALSOFT_DRIVERS", "null"},
                                                {"SDL_AUDIODRIVER", "dummy"}};

struct Outcome {
    int status;
    std::string out;
};

// Output and errors go to separate files, so the exact comparison of printed text below sees
// standard output alone. The text is read back before returning, so a later call that reuses
// out.txt in the same directory leaves an earlier Outcome untouched.
Outcome RunGame(const ScratchDir& dir, const std::vector<std::string>& args) {
    const int status =
        sdltest::RunProgram(BLOCKPUZZLE_PATH, args, kQuiet, dir / "stderr.txt", dir / "out.txt");
    std::ifstream in(dir / "out.txt");
    std::stringstream text;
    text << in.rdbuf();
    return {status, text.str()};
}

// A file that cannot be opened gives an empty list, because getline fails at once; PlayARound
// relies on this to report a missing rounds.jsonl as no round ended.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One finished round of autoplay, its record as the game kept it.
nlohmann::json PlayARound(const ScratchDir& dir) {
    // The seed is fixed and the round must end within 8000 frames; a change to the rules or the
    // autoplay that makes it last longer leaves no record to read.
    const Outcome played = RunGame(dir, {"--headless", "--autoplay", "--seed", "6", "--frames",
                                         "8000", "--data-dir", dir / "data"});
    EXPECT_EQ(played.status, 0);
    const std::vector<std::string> rounds = Lines(dir / "data/rounds.jsonl");
    // ASSERT macros cannot be used in a function that returns a value, so the failure is noted
    // here and a null json goes back to the caller.
    EXPECT_FALSE(rounds.empty()) << "a round ended";
    return rounds.empty() ? nlohmann::json() : nlohmann::json::parse(rounds.front());
}

void WriteRecords(const std::string& path, const std::vector<nlohmann::json>& records) {
    std::ofstream out(path);
    for (const auto& r : records) out << r.dump() << "\n";
}

TEST(Replay, ARecordedRoundPlaysBackToTheScoreTheGameCounted) {
    ScratchDir dir;
    const nlohmann::json record = PlayARound(dir);
    ASSERT_TRUE(record.contains("score"));
    const Outcome replay = RunGame(dir, {"--headless", "--replay", dir / "data/rounds.jsonl:1"});
    EXPECT_EQ(replay.status, 0) << replay.out;
    // The whole output is compared, so one more printed line would fail the test as surely as a
    // wrong score.
    EXPECT_EQ(replay.out, "round 1: score " + std::to_string(record["score"].get<long long>()) +
                              " after " + std::to_string(record["moves"].size()) + " moves\n");
}

TEST(Replay, AMoveChangedToAnIllegalOneIsRefusedAtThatMove) {
    ScratchDir dir;
    const nlohmann::json fine = PlayARound(dir);
    ASSERT_GE(fine["moves"].size(), 3u);
    // The second move takes the first one's piece again, from the slot it has left.
    nlohmann::json changed = fine;
    nlohmann::json first = changed["moves"][0];
    // Element 0 stays that of the second move while the rest comes from the first, so the move
    // repeats the first one's placement at the second one's place in the list.
    first[0] = changed["moves"][1][0];
    changed["moves"][1] = first;
    // The good record goes first: with no line chosen both are played, and the output must name
    // them round 1 and round 2.
    WriteRecords(dir / "changed.jsonl", {fine, changed});
    const Outcome replay = RunGame(dir, {"--headless", "--replay", dir / "changed.jsonl"});
    EXPECT_NE(replay.status, 0);
    EXPECT_NE(replay.out.find("round 1: score "), std::string::npos) << replay.out;
    // Moves are counted from 1 in the message, so index 1 of the array is move 2.
    EXPECT_NE(replay.out.find("round 2: move 2 refused: there is no piece there\n"),
              std::string::npos)
        << replay.out;
    // The score the game counted must be the one the moves give.
    nlohmann::json counted = fine;
    // The moves stay legal and only the score is one too high, so the refusal has to come from
    // comparing the two scores.
    counted["score"] = fine["score"].get<long long>() + 1;
    WriteRecords(dir / "counted.jsonl", {counted});
    EXPECT_NE(RunGame(dir, {"--headless", "--replay", dir / "counted.jsonl:1"}).status, 0);
}

TEST(Replay, WhatIsNotARecordOrNotThereIsSaid) {
    ScratchDir dir;
    // Both lines are valid JSON but neither is an object; the second must still be reported after
    // the first has failed.
    WriteRecords(dir / "junk.jsonl", {nlohmann::json::array({1, 2}), nlohmann::json("text")});
    const Outcome junk = RunGame(dir, {"--headless", "--replay", dir / "junk.jsonl"});
    EXPECT_NE(junk.status, 0);
    EXPECT_NE(junk.out.find("round 1: not a record: "), std::string::npos) << junk.out;
    EXPECT_NE(junk.out.find("round 2: not a record: "), std::string::npos) << junk.out;
    EXPECT_EQ(RunGame(dir, {"--headless", "--replay", dir / "missing.jsonl"}).status, 2);
    EXPECT_EQ(RunGame(dir, {"--headless", "--replay", dir / "junk.jsonl:3"}).status, 2);
    EXPECT_EQ(RunGame(dir, {"--headless", "--replay", "/dev/zero"}).status, 2) << "not a file";
}

TEST(ReplayChoice, NamesAFileAndALine) {
    struct Case {
        const char* text;
        std::string file;
        std::optional<long long> line;
    };
    for (const Case& c :
         {Case{"rounds.jsonl", "rounds.jsonl", std::nullopt},
          Case{"rounds.jsonl:12", "rounds.jsonl", 12},
          Case{"c:/odd:name.jsonl", "c:/odd:name.jsonl", std::nullopt}, Case{"a:b:3", "a:b", 3}}) {
        std::string why;
        const auto choice = app::ReplayChoice::Parse(c.text, why);
        ASSERT_TRUE(choice) << c.text << ": " << why;
        EXPECT_EQ(choice->file, c.file) << c.text;
        EXPECT_EQ(choice->line, c.line) << c.text;
    }
    for (const char* bad : {":3", "rounds.jsonl:0", "rounds.jsonl:99999999999999999999"}) {
        std::string why;
        EXPECT_FALSE(app::ReplayChoice::Parse(bad, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    EXPECT_FALSE(app::ParseOptions({"--replay", "r.jsonl", "--autoplay"}).error.empty());
}

}  // namespace
