/*
 * Reads a records file and replays its rounds through the rules alone, with no scene. Lines loads
 * the whole file within the size limit and splits it; Print checks the chosen round or all of
 * them, while Choose gives back one parsed record for the window. Print answers 2 when the file or
 * line cannot be used and 1 when some round fails, and a bad round does not stop the rest.
 */
#include "app/ReplayReport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace app {

std::optional<std::vector<std::string>> ReplayReport::Lines(const std::string& file,
                                                            std::string& why) {
    std::error_code error;
    const std::filesystem::path path(file);
    // The error_code overloads report a failure instead of throwing, and a missing path simply
    // counts as not a regular file.
    if (!std::filesystem::is_regular_file(path, error)) {
        why = file + " is not a file that can be read";
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) {
        why = file + " is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    std::copy_n(std::istreambuf_iterator<char>(in), size, std::back_inserter(text));
    // A file that failed to open has its fail bit set without end of file, and ends here.
    if (!in && !in.eof()) {
        why = file + " could not be read";
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // A final newline adds no empty line, but a blank line in the middle is kept, so that line
    // numbers match the file: one record, a blank line and another record give three lines.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int ReplayReport::Print(const ReplayChoice& choice, std::FILE* out, std::FILE* err) {
    std::string why;
    const std::optional<std::vector<std::string>> lines = Lines(choice.file, why);
    if (!lines) {
        std::fprintf(err, "blockpuzzle: %s\n", why.c_str());
        return 2;
    }
    if (choice.line && *choice.line > static_cast<long long>(lines->size())) {
        std::fprintf(err, "blockpuzzle: %s has %zu lines, not %lld\n", choice.file.c_str(),
                     lines->size(), *choice.line);
        return 2;
    }
    int status = 0;
    const std::size_t first = choice.line ? static_cast<std::size_t>(*choice.line) : 1;
    // Line numbers start at 1, so round n sits at index n - 1. For an empty file last is 0, the
    // loop does not run and the status stays 0.
    const std::size_t last = choice.line ? first : lines->size();
    for (std::size_t n = first; n <= last; ++n) {
        const std::optional<rules::Record> record =
            rules::Record::Parse((*lines)[n - 1], rules::Catalogue::Standard(), why);
        if (!record) {
            std::fprintf(out, "round %zu: not a record: %s\n", n, why.c_str());
            status = 1;
            continue;
        }
        const rules::Replay replay = rules::PlayBack(*record, rules::Catalogue::Standard());
        if (!replay.ok()) {
            std::fprintf(out, "round %zu: move %zu refused: %s\n", n, *replay.refused,
                         std::string(rules::Why(replay.why)).c_str());
            status = 1;
            continue;
        }
        std::fprintf(out, "round %zu: score %lld after %zu moves\n", n,
                     static_cast<long long>(replay.round.score()), replay.made);
        // A record without a counted score has nothing to compare. A mismatch goes to err, leaving
        // the round's line on out with the score from the rules.
        if (record->score && *record->score != replay.round.score()) {
            std::fprintf(err, "blockpuzzle: round %zu: the game counted %lld\n", n,
                         static_cast<long long>(*record->score));
            status = 1;
        }
    }
    return status;
}

std::optional<rules::Record> ReplayReport::Choose(const ReplayChoice& choice, std::string& why) {
    const std::optional<std::vector<std::string>> lines = Lines(choice.file, why);
    if (!lines) return std::nullopt;
    // Without a line number the choice is clear only when the file holds exactly one line.
    if (!choice.line && lines->size() != 1) {
        why = choice.file + " holds " + std::to_string(lines->size()) +
              " rounds: choose one with " + choice.file + ":N";
        return std::nullopt;
    }
    const std::size_t n = choice.line ? static_cast<std::size_t>(*choice.line) : 1;
    if (n > lines->size()) {
        why = choice.file + " has " + std::to_string(lines->size()) + " lines";
        return std::nullopt;
    }
    std::optional<rules::Record> record =
        rules::Record::Parse((*lines)[n - 1], rules::Catalogue::Standard(), why);
    if (record) return record;
    why = "line " + std::to_string(n) + " is not a record: " + why;
    return std::nullopt;
}

}  // namespace app
