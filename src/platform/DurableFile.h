#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/DurableStorage.h"

namespace eng {

// A store's text in one file. A write goes to "<file>.tmp", is synced, renamed over the file,
// and the directory is synced: one pair of syncs a write (the check at opening syncs nothing). A
// read takes only a regular file of at most `maxBytes` (a FIFO, a device or a huge file in its
// place counts as damaged), after removing the temporary file a write cut short by a kill may have
// left. A damaged file is renamed to
// "<file>.damaged-<local time>[-n]".
class DurableFile : public DurableStorage {
  public:
    static constexpr std::size_t kMaxBytes = 4 << 20;

    explicit DurableFile(std::filesystem::path file, std::size_t maxBytes = kMaxBytes);

    const std::filesystem::path& path() const { return file_; }
    std::string name() const override { return file_.string(); }
    bool Check(const std::string& sample, std::string& why) override;
    ReadResult Read() override;
    bool Write(const std::string& contents, std::string& why) override;
    std::optional<std::string> MoveAside(std::string& why) override;

    // Writes all of `data` to `fd` through `write`, going on after an interrupted or short
    // write. False with the reason otherwise. (The write call is a parameter for tests.)
    using WriteCall = ssize_t (*)(int, const void*, std::size_t);
    static bool WriteAll(int fd, std::string_view data, std::string& why,
                         WriteCall write = &::write);

  private:
    bool PrepareDirectory(std::string& why) const;
    bool WriteTemporary(const std::string& contents, std::string& why, bool sync) const;

    std::filesystem::path file_;
    std::filesystem::path tmp_;
    std::size_t maxBytes_;
};

}  // namespace eng
