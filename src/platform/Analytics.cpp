/*
 * Counts the events held in memory, and writes events to a file as JSON lines that Parse can read
 * back. The file is opened at the first Send, not in the constructor: an unfinished last line is
 * dealt with first, then the file is opened for appending and stays open. A failure to open or
 * write sets failureReported_, and from then on Send drops its events without another try.
 */
#include "platform/Analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "platform/Log.h"

namespace eng {

int RecordingAnalytics::Count(const std::string& name) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const Event& e) { return e.name == name; }));
}

FileAnalytics::FileAnalytics(const std::filesystem::path& dataDir) : file_(dataDir / kFileName) {}

FileAnalytics::~FileAnalytics() = default;

std::string FileAnalytics::Line(const std::string& name,
                                const std::map<std::string, std::string>& values) {
    nlohmann::json event = {{"name", name}, {"values", nlohmann::json::object()}};
    for (const auto& [key, value] : values) event["values"][key] = value;
    // Texts that are not valid UTF-8 are written with replacement characters rather than
    // making the dump throw.
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only text closed by a line break counts as a line: an event line, a break and then "{\"na" give
// one event, with {"na in `torn`; a text that ends in a break leaves `torn` empty. A blank line is
// not an event, so it makes the whole result nothing, and `torn` is then left as it was.
std::optional<std::vector<Analytics::Event>> FileAnalytics::Parse(const std::string& text,
                                                                  std::string& torn) {
    std::vector<Event> events;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            torn = text.substr(start);
            return events;
        }
        auto line = nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                                          text.begin() + static_cast<std::ptrdiff_t>(end), nullptr,
                                          /*allow_exceptions=*/false);
        // A failed parse gives a discarded value instead of throwing. That is no object, so `name`
        // becomes end() and the test below refuses the line.
        auto name = line.is_object() ? line.find("name") : line.end();
        auto values = line.is_object() ? line.find("values") : line.end();
        if (name == line.end() || !name->is_string() || values == line.end() ||
            !values->is_object() || line.size() != 2) {
            return std::nullopt;
        }
        Event event{name->get<std::string>(), {}};
        for (const auto& [key, value] : values->items()) {
            if (!value.is_string()) return std::nullopt;
            event.values[key] = value.get<std::string>();
        }
        events.push_back(std::move(event));
        start = end + 1;
    }
}

namespace {

// What comes after the last line break of an open file, and where it starts.
struct Tail {
    off_t start = 0;
    std::string text;
};

// Reads backwards in chunks until a line break turns up, so a long file is not read whole. With
// 10000 bytes and the last break at 4999, the first chunk covers 5904 to 9999 and has none; the
// next starts at 1808 and finds it, which gives start 5000 and a text of 5000 bytes. Without any
// break the tail is the whole file, from 0.
Tail TailOf(int fd, off_t size) {
    Tail tail{size, {}};
    char chunk[4096];
    while (tail.start > 0) {
        const off_t from = std::max<off_t>(0, tail.start - static_cast<off_t>(sizeof chunk));
        const ssize_t n = ::pread(fd, chunk, static_cast<std::size_t>(tail.start - from), from);
        if (n <= 0) break;
        const std::string_view read(chunk, static_cast<std::size_t>(n));
        const std::size_t newline = read.rfind('\n');
        if (newline != std::string_view::npos) {
            // Chunks arrive last first, so each goes in front of the text gathered so far.
            tail.text.insert(0, read.substr(newline + 1));
            tail.start = from + static_cast<off_t>(newline) + 1;
            return tail;
        }
        tail.text.insert(0, read);
        tail.start = from;
    }
    return tail;
}

}  // namespace

// A kill while a line was being written leaves it without its line break, and the next event
// would be glued onto it. The piece is kept in analytics.jsonl.torn and cut off the file; when
// it cannot be kept, the line is ended instead, so nothing is lost.
void FileAnalytics::SetTornLineAside() {
    const int fd = ::open(file_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // nothing written yet
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') {
        const Tail tail = TailOf(fd, info.st_size);
        const std::filesystem::path aside = std::filesystem::path(file_).concat(kTornSuffix);
        std::unique_ptr<std::FILE, FileClose> torn(std::fopen(aside.c_str(), "a"));
        const std::string kept = tail.text + "\n";
        // The copy is flushed before the file is cut. A kill between the two leaves the piece in
        // both files rather than in neither.
        const bool keptAside =
            torn && std::fwrite(kept.data(), 1, kept.size(), torn.get()) == kept.size() &&
            std::fflush(torn.get()) == 0;
        if (keptAside && ::ftruncate(fd, tail.start) == 0) {
            Log::Warning("analytics: a last line cut short (" + std::to_string(tail.text.size()) +
                         " bytes) was set aside in " + aside.string());
        } else if (::pwrite(fd, "\n", 1, info.st_size) == 1) {
            // The line break was written at the old end, so the piece stays in the file as a line
            // of its own and the next event starts a new one.
            Log::Warning("analytics: a last line cut short in " + file_.string() + " was ended");
        }
    }
    ::close(fd);
}

bool FileAnalytics::OpenForAppending() {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Must come before the first append, which would otherwise continue the unfinished line.
    SetTornLineAside();
    // Non-blocking and checked, so that a FIFO in the file's place cannot hold up the game.
    const int fd =
        ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        ReportFailure(fd < 0 ? "cannot open" : "will not write to a non-regular file");
        return false;
    }
    // From here the stream owns the descriptor and closes it with itself; when fdopen fails, the
    // descriptor is still ours to close.
    out_.reset(::fdopen(fd, "a"));
    if (!out_) {
        ::close(fd);
        ReportFailure("cannot open");
        return false;
    }
    return true;
}

void FileAnalytics::Send(const std::string& name,
                         const std::map<std::string, std::string>& values) {
    if (!out_ && (failureReported_ || !OpenForAppending())) return;
    const std::string line = Line(name, values) + "\n";
    // Flushed at each event, so a finished Send has handed its line to the system and a later kill
    // of the game does not lose it.
    if (std::fwrite(line.data(), 1, line.size(), out_.get()) != line.size() ||
        std::fflush(out_.get()) != 0) {
        out_.reset();
        ReportFailure("cannot write");
    }
}

// The flag does two things: it keeps the log to one warning, and it stops Send from opening the
// file again.
void FileAnalytics::ReportFailure(const std::string& what) {
    if (failureReported_) return;
    failureReported_ = true;
    Log::Warning("analytics: " + what + " " + file_.string() + "; events are dropped");
}

}  // namespace eng
