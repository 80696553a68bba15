#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Completions.h"
#include "platform/DurableStorage.h"
#include "platform/services/WorkQueue.h"

namespace eng {

// A small store of text lines kept whole (a ".jsonl" file of the data directory): read when
// opened, and rewritten whole and atomically on a background thread whenever its lines change,
// so the main loop never waits for the disk. Without a storage the lines are kept nowhere.
// A damaged file is moved aside, as the other stores do; a failed write is said in the log
// once, on the main loop (through `completions`), until a write succeeds again.
class LineFile {
  public:
    static constexpr std::size_t kMaxLines = 1000;

    LineFile(std::unique_ptr<DurableStorage> storage, Completions& completions);
    ~LineFile();  // the last write finishes first
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // The stored lines, read once (blocking: at start-up or the first use).
    std::vector<std::string> Read();
    void Write(std::vector<std::string> lines);
    void WaitIdle() { queue_.WaitIdle(); }  // tests and shutdown

  private:
    std::unique_ptr<DurableStorage> storage_;
    Completions& completions_;
    std::shared_ptr<bool> failureSaid_ = std::make_shared<bool>(false);  // main thread only
    services::WorkQueue queue_;
};

}  // namespace eng
