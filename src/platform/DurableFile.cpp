#include "platform/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

namespace eng::durable {

namespace fs = std::filesystem;

namespace {

fs::path Beside(const fs::path& file, const std::string& suffix) {
    return fs::path(file).concat(suffix);
}

bool WriteAll(int fd, const std::string& contents) {
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ReadResult ReadWhole(const fs::path& file, std::string& text) {
    std::error_code ec;
    fs::remove(Beside(file, ".tmp"), ec);
    if (!fs::exists(file, ec)) return ReadResult::Missing;
    std::ifstream in(file, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    if (!in.good() && !in.eof()) return ReadResult::Unreadable;
    text = contents.str();
    return ReadResult::Read;
}

bool WriteAtomically(const fs::path& file, const std::string& contents, fs::path& failed) {
    fs::path tmp = Beside(file, ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failed = tmp;
        return false;
    }
    bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        failed = file;
        return false;
    }
    // The rename itself must reach the disk, or a crash could bring the old file back.
    int dirFd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path aside = Beside(file, std::string(".damaged-") + stamp);
    for (int n = 1; fs::exists(aside); ++n) {
        aside = Beside(file, std::string(".damaged-") + stamp + "-" + std::to_string(n));
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    return aside;
}

}  // namespace eng::durable
