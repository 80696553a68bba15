// The file layer under the stores: what it refuses to read, how it writes through interrupted
// and short writes, and the reasons it gives when a file system will not take a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "engine_test_util.h"
#include "platform/DurableFile.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadFile;
using enginetest::TempDir;
using Status = eng::DurableStorage::Status;

// What may sit where the preferences file belongs.
struct Intruder {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;  // part of the reason given
};

void PrintTo(const Intruder& intruder, std::ostream* os) {
    *os << intruder.name;
}

class ReadRefuses : public testing::TestWithParam<Intruder> {};

// The store starts from defaults at once (a FIFO does not hold up the start), the intruder is
// moved aside with the reason, and the next write puts a regular file in its place.
TEST_P(ReadRefuses, AnythingButARegularFileOfAFewMegabytes) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.json";
    GetParam().make(file);
    eng::Logger log;
    log.SetEcho(false);
    eng::Logger::Install(&log);
    eng::Prefs prefs;
    auto opening = std::async(std::launch::async, [&] { return prefs.Open(dir.path()); });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let a reader stuck on a FIFO go, so that the test can end.
        int unblock = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) ::close(unblock);
        opening.wait();
        eng::Logger::Install(nullptr);
        FAIL() << "opening the store waited on " << GetParam().name;
    }
    EXPECT_TRUE(opening.get());
    eng::Logger::Install(nullptr);
    EXPECT_FALSE(prefs.HasKey("bestScore"));
    bool said = false;
    for (const auto& e : log.entries()) said |= e.text.find(GetParam().why) != std::string::npos;
    EXPECT_TRUE(said) << "no log line says '" << GetParam().why << "'";
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        aside += entry.path().filename().string().starts_with("prefs.json.damaged-");
    }
    EXPECT_EQ(aside, 1);
    prefs.SetInt("bestScore", 5);
    ASSERT_TRUE(prefs.Save());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
}

void SparseFile(const fs::path& file, std::uintmax_t size) {
    { std::ofstream create(file); }
    fs::resize_file(file, size);
}

INSTANTIATE_TEST_SUITE_P(
    Intruders, ReadRefuses,
    testing::Values(
        Intruder{"FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                 "is not a regular file"},
        Intruder{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                 "is not a regular file"},
        Intruder{"Directory", [](const fs::path& f) { fs::create_directory(f); },
                 "is not a regular file"},
        Intruder{"TooLarge",
                 [](const fs::path& f) { SparseFile(f, eng::DurableFile::kMaxBytes + 1); },
                 "is larger than"}),
    [](const testing::TestParamInfo<Intruder>& info) { return std::string(info.param.name); });

TEST(DurableFile, ReadsAFileOfExactlyTheLimit) {
    TempDir dir;
    const fs::path file = dir.path() / "data.json";
    SparseFile(file, 1000);
    eng::DurableFile small(file, 1000);
    eng::DurableStorage::ReadResult read = small.Read();
    EXPECT_EQ(read.status, Status::Read);
    EXPECT_EQ(read.text.size(), 1000u);
    SparseFile(file, 1001);
    EXPECT_EQ(small.Read().status, Status::Damaged);
}

// A scripted write: interrupted before writing anything, then short writes, then the rest.
std::string g_written;
int g_call = 0;
ssize_t InterruptedThenShort(int, const void* data, std::size_t size) {
    ++g_call;
    if (g_call % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    std::size_t n = std::min<std::size_t>(size, 3);
    g_written.append(static_cast<const char*>(data), n);
    return static_cast<ssize_t>(n);
}

ssize_t Full(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

TEST(DurableFile, WriteAllGoesOnAfterInterruptedAndShortWrites) {
    g_written.clear();
    g_call = 0;
    std::string why;
    const std::string text = "{\"bestScore\": {\"int\": 120}}\n";
    EXPECT_TRUE(eng::DurableFile::WriteAll(-1, text, why, &InterruptedThenShort)) << why;
    EXPECT_EQ(g_written, text);
    EXPECT_FALSE(eng::DurableFile::WriteAll(-1, text, why, &Full));
    EXPECT_EQ(why, std::strerror(ENOSPC));
}

TEST(DurableFile, AWriteUnderAFileSaysWhyAndReadsAsMissing) {
    TempDir dir;
    const fs::path notDir = dir.path() / "data";
    { std::ofstream file(notDir); }
    eng::DurableFile file(notDir / "prefs.json");
    std::string why;
    EXPECT_FALSE(file.Check("{}", why));
    EXPECT_NE(why.find(notDir.string()), std::string::npos) << why;
    EXPECT_NE(why.find(std::strerror(ENOTDIR)), std::string::npos) << why;
    why.clear();
    EXPECT_FALSE(file.Write("{}", why));
    EXPECT_NE(why.find(std::strerror(ENOTDIR)), std::string::npos) << why;
    EXPECT_EQ(file.Read().status, Status::Missing);
}

// Runs `body` in a child process that has a small tmpfs of its own on `dir` (mounted with
// `options`) and answers what the body answered; nothing when this machine does not let the
// test mount one (no root, no mount namespaces).
std::optional<std::string> InSmallFileSystem(const fs::path& dir, const char* options,
                                             const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) != 0) {
            ::_exit(77);
        }
        const std::string answer = body();
        ssize_t ignored = ::write(pipeFds[1], answer.data(), answer.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char chunk[512];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}

// A full file system: the write fails with its reason and the last good file stays.
TEST(DurableFile, AFullFileSystemIsNamedAndTheLastGoodFileKept) {
    TempDir dir;
    auto answer = InSmallFileSystem(dir.path(), "size=64k", [&]() -> std::string {
        eng::DurableFile file(dir.path() / "data" / "prefs.json");
        std::string why;
        if (!file.Write("{\"keys\": {\"int\": 3}}\n", why)) return "first write: " + why;
        {
            std::ofstream fill(dir.path() / "fill", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && fill; ++i) fill << block << std::flush;
        }
        const std::string big(16384, ' ');
        std::string checkWhy;
        const bool checked = file.Check(big, checkWhy);
        const bool wrote = file.Write(big, why);
        eng::DurableStorage::ReadResult read = file.Read();
        return std::string(checked ? "check passed" : checkWhy) + "|" +
               (wrote ? "write passed" : why) + "|" + read.text;
    });
    if (!answer) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string full = std::strerror(ENOSPC);
    EXPECT_EQ(*answer, "cannot write " + (dir.path() / "data/prefs.json.tmp").string() + ": " +
                           full + "|cannot write " + (dir.path() / "data/prefs.json.tmp").string() +
                           ": " + full + "|{\"keys\": {\"int\": 3}}\n");
}

TEST(DurableFile, AReadOnlyDirectoryIsNamed) {
    TempDir dir;
    auto answer = InSmallFileSystem(dir.path(), "size=64k,mode=0755", [&]() -> std::string {
        if (::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return "remount failed";
        eng::DurableFile file(dir.path() / "prefs.json");
        std::string why;
        return file.Check("{}", why) ? "check passed" : why;
    });
    if (!answer && ::geteuid() != 0) {
        // Without root, a directory without write permission is read-only enough.
        ::chmod(dir.path().c_str(), 0555);
        eng::DurableFile file(dir.path() / "prefs.json");
        std::string why;
        EXPECT_FALSE(file.Check("{}", why));
        answer = why;
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_NE(answer->find(std::strerror(EACCES)), std::string::npos) << *answer;
        return;
    }
    if (!answer) GTEST_SKIP() << "cannot mount a read-only file system here";
    EXPECT_EQ(*answer, "cannot create " + (dir.path() / "prefs.json.tmp").string() + ": " +
                           std::strerror(EROFS));
}

}  // namespace
