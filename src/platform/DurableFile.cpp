#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace eng {

namespace fs = std::filesystem;

namespace {

std::string Reason() {
    return std::strerror(errno);
}

// Closes a descriptor when it goes out of scope; Close() reports close's own failure, which
// for a file just written may be the first sign of a full disk.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;  // never retried: on Linux the descriptor is gone either way
    }

  private:
    int fd_;
};

// Reads to the end, at most `limit` bytes: false when there is more, or on a read error.
bool ReadAtMost(int fd, std::size_t limit, std::string& text, std::string& why) {
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot be read (" + Reason() + ")";
            return false;
        }
        if (n == 0) return true;
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            why = "is larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

bool SyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

}  // namespace

DurableFile::DurableFile(fs::path file, std::size_t maxBytes)
    : file_(std::move(file)), tmp_(fs::path(file_).concat(".tmp")), maxBytes_(maxBytes) {}

bool DurableFile::WriteAll(int fd, std::string_view data, std::string& why, WriteCall write) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = Reason();
            return false;
        }
        if (n == 0) {
            why = "nothing written";
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool DurableFile::PrepareDirectory(std::string& why) const {
    const fs::path dir = file_.parent_path();
    std::error_code ec;
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) {
        why = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        why = dir.string() + " is not a directory";
        return false;
    }
    return true;
}

bool DurableFile::WriteTemporary(const std::string& contents, std::string& why, bool sync) const {
    Descriptor fd(::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        why = "cannot create " + tmp_.string() + ": " + Reason();
        return false;
    }
    std::string reason;
    if (!WriteAll(fd.get(), contents, reason) || (sync && !SyncRetrying(fd.get())) || !fd.Close()) {
        if (reason.empty()) reason = Reason();
        why = "cannot write " + tmp_.string() + ": " + reason;
        return false;
    }
    return true;
}

bool DurableFile::Check(const std::string& sample, std::string& why) {
    if (!PrepareDirectory(why)) return false;
    bool ok = WriteTemporary(sample, why, /*sync=*/false);  // a trial: nothing to keep
    ::unlink(tmp_.c_str());
    return ok;
}

DurableStorage::ReadResult DurableFile::Read() {
    ::unlink(tmp_.c_str());  // what a write cut short by a kill left
    ReadResult result;
    // Non-blocking, so that a FIFO in the file's place cannot hold up the start.
    Descriptor fd(::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // Nothing there yet (or no directory yet): a write will say what is wrong, if anything.
    if (fd.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) return result;
    result.status = Status::Damaged;
    struct stat info {};
    if (fd.get() < 0) {
        result.why = "cannot be read (" + Reason() + ")";
    } else if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.why = "is not a regular file";
    } else if (ReadAtMost(fd.get(), maxBytes_, result.text, result.why)) {
        result.status = Status::Read;
        return result;
    }
    result.text.clear();
    return result;
}

bool DurableFile::Write(const std::string& contents, std::string& why) {
    if (!PrepareDirectory(why)) return false;
    if (!WriteTemporary(contents, why, /*sync=*/true)) {
        ::unlink(tmp_.c_str());
        return false;
    }
    if (::rename(tmp_.c_str(), file_.c_str()) != 0) {
        why = "cannot replace " + file_.string() + ": " + Reason();
        ::unlink(tmp_.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a crash could bring the old file back.
    Descriptor dir(::open(file_.parent_path().empty() ? "." : file_.parent_path().c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) SyncRetrying(dir.get());
    return true;
}

std::optional<std::string> DurableFile::MoveAside(std::string& why) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file_.string() + ".damaged-" + stamp;
    fs::path aside = base;
    std::error_code ec;
    for (int n = 1; fs::symlink_status(aside, ec).type() != fs::file_type::not_found; ++n) {
        aside = base + "-" + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    return aside.string();
}

}  // namespace eng
