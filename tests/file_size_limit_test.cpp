// The program under a file size limit (ulimit -f): a write past it fails like a full disk's,
// said and tried again, and the game plays on; the signal the limit sends does not end it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sdl_test_util.h"

namespace {

struct LimitedRun {
    int status = 0;      // as waitpid reports it
    std::string log;     // the game's log
    std::string errors;  // its standard error
};

// Reads both pipes to their ends.
void Drain(int outFd, int errFd, LimitedRun& run) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&run.log, &run.errors};
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                into[i]->append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Runs the game with its files limited to `limit` bytes; its log (on standard output) and its
// standard error come back through pipes, which the limit does not reach.
LimitedRun RunLimited(rlim_t limit, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {-1, {}, "pipe failed"};
    std::vector<std::string> argStrings{BLOCKPUZZLE_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    argStrings.insert(argStrings.end(), {"--log", "/dev/stdout"});
    std::vector<std::string> envStrings{"ALSOFT_DRIVERS=null"};
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : argStrings) argv.push_back(a.data());
    for (auto& e : envStrings) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        rlimit files{limit, limit};
        setrlimit(RLIMIT_FSIZE, &files);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    LimitedRun run;
    Drain(out[0], err[0], run);
    if (child < 0 || waitpid(child, &run.status, 0) != child) run.status = -1;
    return run;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(FileSizeLimit, AWritePastTheLimitFailsLikeAFullDiskAndTheGamePlaysOn) {
    sdltest::ScratchDir dir;
    const LimitedRun run = RunLimited(600, {"--headless", "--autoplay", "--seed", "1", "--frames",
                                            "3000", "--data-dir", dir / "data"});
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << "the lost save ends the run non-zero";
    const std::string said = "warning Cannot write preferences: cannot write " +
                             (dir / "data/prefs.json.tmp") + ": " + std::strerror(EFBIG) +
                             "; trying again later";
    EXPECT_EQ(Count(run.log, said), 1) << run.log.substr(0, 4000);
    EXPECT_EQ(Count(run.errors, "blockpuzzle: the game could not be saved: "), 1) << run.errors;
    EXPECT_GE(Count(run.log, "info Adhesion with "), 20) << "pieces went on being placed";
}

}  // namespace
