#pragma once
#include <optional>
#include <string>

namespace eng {

// Where a store keeps its text between runs: written whole or not at all, and a damaged copy
// kept beside its place rather than lost. On the desktop this is a file (DurableFile); another
// platform may keep the text elsewhere behind the same calls. Blocking: the stores call these
// off the main thread or at start-up. Every failure comes with the system's reason.
class DurableStorage {
  public:
    enum class Status { Missing, Damaged, Read };
    struct ReadResult {
        Status status = Status::Missing;
        std::string text;  // when Read
        std::string why;   // when Damaged: "is not a regular file", ...
    };

    virtual ~DurableStorage() = default;

    // What log lines call it (a file's path).
    virtual std::string name() const = 0;
    // Makes the place ready and tries a write of `sample` there without replacing anything:
    // false, with the reason, when the store cannot be written.
    virtual bool Check(const std::string& sample, std::string& why) = 0;
    virtual ReadResult Read() = 0;
    virtual bool Write(const std::string& contents, std::string& why) = 0;
    // Keeps the damaged text aside: answers where, or nothing with the reason.
    virtual std::optional<std::string> MoveAside(std::string& why) = 0;
};

}  // namespace eng
