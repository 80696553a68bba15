/*
 * Loads and saves a list of text lines through a storage. Read works on the calling thread, while
 * Write joins the lines there and leaves the disk work to the queue, whose result returns through
 * a completion ticket.
 */
#include "platform/LineFile.h"

#include <utility>

#include "platform/Log.h"

namespace eng {

LineFile::LineFile(std::unique_ptr<DurableStorage> storage, Completions& completions)
    : storage_(std::move(storage)), completions_(completions) {
    queue_.StartThread();
}

LineFile::~LineFile() {
    // Queued jobs hold a raw pointer to the storage, so they must finish before the members are
    // destroyed.
    queue_.WaitIdle();
}

std::vector<std::string> LineFile::Read() {
    std::vector<std::string> lines;
    if (!storage_) return lines;
    DurableStorage::ReadResult read = storage_->Read();
    if (read.status == DurableStorage::Status::Damaged) {
        std::string why;
        const std::optional<std::string> aside = storage_->MoveAside(why);
        Log::Warning(storage_->name() + " " + read.why + "; " +
                     (aside ? "kept as " + *aside : "could not be kept aside: " + why));
        return lines;
    }
    if (read.status != DurableStorage::Status::Read) return lines;
    std::size_t start = 0;
    // Blank lines are skipped and do not count towards the limit; lines past it are not returned.
    // "a\n\nb" gives "a" and "b", as the last line needs no newline.
    while (start < read.text.size() && lines.size() < kMaxLines) {
        std::size_t end = read.text.find('\n', start);
        if (end == std::string::npos) end = read.text.size();
        if (end > start) lines.push_back(read.text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void LineFile::Write(std::vector<std::string> lines) {
    if (!storage_) return;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    Completions::Ticket ticket = completions_.Begin();
    DurableStorage* storage = storage_.get();
    // Nothing here captures `this`: the posted closure may run after the object is gone, and the
    // shared flag lives on with it.
    queue_.Run([storage, ticket, said = failureSaid_, text = std::move(text)] {
        std::string why;
        const bool written = storage->Write(text, why);
        const std::string name = storage->name();
        ticket.Post([said, written, name, why] {
            if (written) {
                *said = false;
            } else if (!*said) {
                *said = true;
                Log::Warning(name + " could not be written: " + why);
            }
        });
    });
}

}  // namespace eng
