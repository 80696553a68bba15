/*
 * Exercises the local leaderboard services, the file they store, a work queue with delayed jobs
 * and a wrapper that injects faults. A service call answers through a callback that runs when the
 * main loop steps a frame, so each test makes a call, runs a frame and then looks at the result.
 * Settle wraps that pattern, and SignedIn, Report and Standing build on it. Where storage matters,
 * Open comes first, then initialising, signing in and the score calls. Opening a second services
 * object on the same directory plays the part of a new launch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "platform/Threads.h"
#include "platform/services/FaultPlan.h"
#include "platform/services/FaultyServices.h"
#include "platform/services/LeaderboardFile.h"
#include "platform/services/LocalServices.h"
#include "platform/services/WorkQueue.h"

namespace {

namespace fs = std::filesystem;
using eng::services::FaultPlan;
using eng::services::FaultyServices;
using eng::services::LeaderboardFile;
using eng::services::LocalServices;
using eng::services::PlayerStanding;
using eng::services::ServiceError;

// A fresh directory, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        // The random number in the name keeps tests that run at the same time out of each other's
        // files.
        std::random_device device;
        path = fs::temp_directory_path() / ("bp-services-" + std::to_string(device()));
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the whole test run.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

using enginetest::MainLoop;

// Runs a services call to its completion: the call itself must not complete it.
template <class Call>
void Settle(MainLoop& loop, LocalServices* local, Call call) {
    // The call is handed a callback that sets this flag. The flag must still be false when the
    // call returns, and must turn true within ten frames, or the test fails instead of hanging.
    bool done = false;
    call([&done] { done = true; });
    EXPECT_FALSE(done) << "a completion never runs inside the call";
    for (int i = 0; i < 10 && !done; ++i) {
        // Background work is waited out before the frame, so that its result is ready for the
        // frame to deliver. Ten tries leave room for chains, where one completion starts the next
        // call. A null pointer skips the wait.
        if (local) local->WaitIdle();
        loop.RunFrame();
    }
    EXPECT_TRUE(done);
}

// Initialises and then signs in, the second call being made from the completion of the first. Only
// the inner completion calls finished, so Settle returns after both steps. An empty result means
// success, which is why callers assert that it is false.
std::optional<ServiceError> SignedIn(MainLoop& loop, LocalServices& s, const std::string& env) {
    std::optional<ServiceError> result;
    Settle(loop, &s, [&](auto finished) {
        s.Initialize(env, [&, finished](std::optional<ServiceError> e) {
            result = e;
            s.SignInAnonymously([&, finished](std::optional<ServiceError> e2) {
                // The first error wins: sign-in is tried even after a failed initialisation, and
                // its own error must not hide the cause.
                if (!result) result = e2;
                finished();
            });
        });
    });
    return result;
}

// Sends one score to the "scores" board and waits for its completion. An error fails the test
// here, so callers need not check.
void Report(MainLoop& loop, LocalServices& s, double score) {
    Settle(loop, &s, [&](auto finished) {
        s.AddPlayerScore("scores", score, [finished](std::optional<ServiceError> e) {
            EXPECT_FALSE(e) << e->message;
            finished();
        });
    });
}

PlayerStanding Standing(MainLoop& loop, LocalServices& s) {
    PlayerStanding standing;
    Settle(loop, &s, [&](auto finished) {
        // The standing is copied out of the completion before finished is called, as it is a
        // parameter that ends with the callback.
        s.GetPlayerEntry("scores", [&, finished](std::optional<ServiceError> e, PlayerStanding st) {
            EXPECT_FALSE(e);
            standing = st;
            finished();
        });
    });
    return standing;
}

TEST(LocalServices, KeepsThePlayerAndTheirHighestScoreAcrossLaunches) {
    TempDir dir;
    MainLoop loop;
    std::string id;
    {
        LocalServices first(loop.completions);
        first.Open(dir.path);
        ASSERT_FALSE(SignedIn(loop, first, "production"));
        id = first.PlayerId();
        ASSERT_FALSE(id.empty());
        EXPECT_TRUE(Standing(loop, first).leaderboardEmpty);
        Report(loop, first, 120);
        Report(loop, first, 80);  // a lower report leaves the best one
    }
    ASSERT_TRUE(fs::exists(dir.path / LeaderboardFile::kFileName));
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(fs::exists(dir.path / "leaderboard.json.tmp"));
    LocalServices second(loop.completions);
    second.Open(dir.path);
    EXPECT_FALSE(second.IsSignedIn());
    ASSERT_FALSE(SignedIn(loop, second, "production"));
    EXPECT_EQ(second.PlayerId(), id) << "the anonymous id is made once and kept";
    PlayerStanding standing = Standing(loop, second);
    ASSERT_TRUE(standing.entry);
    // Reports of 120 and then 80 leave 120, read back from the disk by an object that never saw
    // either report.
    EXPECT_EQ(standing.entry->score, 120);
    EXPECT_EQ(standing.entry->playerId, id);

    // The same directory gives the same player id in "dev", yet the 120 stored under "production"
    // must not show there.
    LocalServices dev(loop.completions);
    dev.Open(dir.path);
    ASSERT_FALSE(SignedIn(loop, dev, "dev"));
    EXPECT_EQ(dev.PlayerId(), id);
    EXPECT_TRUE(Standing(loop, dev).leaderboardEmpty) << "environments keep apart";
}

TEST(LocalServices, ADamagedFileIsMovedAsideAndPlayStartsEmpty) {
    // The JSON breaks off after a key, so it cannot be parsed. The inner braces destroy the stream
    // at once, which flushes and closes the file before the services open it.
    TempDir dir;
    { std::ofstream(dir.path / LeaderboardFile::kFileName) << "{\"version\": 1, \"playerId\": "; }
    MainLoop loop;
    LocalServices services(loop.completions);
    services.Open(dir.path);
    ASSERT_FALSE(SignedIn(loop, services, "production"));
    EXPECT_TRUE(Standing(loop, services).leaderboardEmpty);
    // Exactly one file with the damaged prefix must exist: none would mean the old contents were
    // lost, and two that the file was moved aside more than once.
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        aside += entry.path().filename().string().starts_with("leaderboard.json.damaged-") ? 1 : 0;
    }
    EXPECT_EQ(aside, 1);
    std::ifstream in(dir.path / LeaderboardFile::kFileName);
    std::stringstream text;
    text << in.rdbuf();
    auto data = LeaderboardFile::Parse(text.str());
    ASSERT_TRUE(data) << "the new id was stored in a sound file";
    EXPECT_EQ(data->playerId, services.PlayerId());
}

TEST(LocalServices, CallsBeforeSignInFailAndSignInNeedsInitialisation) {
    MainLoop loop;
    LocalServices services(loop.completions);
    std::optional<ServiceError> signIn, report, fetch;
    services.SignInAnonymously([&](std::optional<ServiceError> e) { signIn = e; });
    services.AddPlayerScore("scores", 5, [&](std::optional<ServiceError> e) { report = e; });
    services.GetPlayerEntry("scores",
                            [&](std::optional<ServiceError> e, PlayerStanding) { fetch = e; });
    // Refusals arrive through the loop like any other answer, so one frame delivers all three.
    // Sign-in without initialising is a Request error, while score calls without a player are
    // Authentication errors.
    EXPECT_EQ(loop.RunFrame(), 3);
    ASSERT_TRUE(signIn && report && fetch);
    EXPECT_EQ(signIn->kind, ServiceError::Kind::Request);
    EXPECT_EQ(report->kind, ServiceError::Kind::Authentication);
    EXPECT_EQ(fetch->kind, ServiceError::Kind::Authentication);
    EXPECT_FALSE(services.IsSignedIn());
    EXPECT_EQ(services.PlayerId(), "");
}

// A leaderboard kept in memory that counts its writes; the writer thread and the test both
// read it.
class CountedStorage : public eng::DurableStorage {
  public:
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::string stored() const {
        std::lock_guard lock(mutex_);
        return stored_;
    }
    // Takes the highest score over all environments, boards and players in the last text written.
    // It gives -1 when that text does not parse, a value no report in these tests can equal.
    double StoredBest() const {
        auto data = LeaderboardFile::Parse(stored());
        if (!data) return -1;
        double best = -1;
        for (const auto& [env, boards] : data->environments)
            for (const auto& [board, scores] : boards)
                for (const auto& [player, score] : scores) best = std::max(best, score);
        return best;
    }
    std::string name() const override { return "counted"; }
    bool Check(const std::string&, std::string&) override { return true; }
    ReadResult Read() override { return {}; }
    bool Write(const std::string& contents, std::string&) override {
        // The count and the text change under one lock, so a reader on another thread never sees a
        // string halfway through assignment.
        std::lock_guard lock(mutex_);
        ++writes_;
        stored_ = contents;
        return true;
    }
    std::optional<std::string> MoveAside(std::string&) override { return std::nullopt; }

  private:
    mutable std::mutex mutex_;
    int writes_ = 0;
    std::string stored_;
};

// A report is stored before it completes; reports sooner after a write than a player could
// make them (a run faster than real time) complete at once and share one later write.
TEST(LocalServices, AReportIsStoredBeforeItCompletesUnlessItFollowsAWriteTooSoon) {
    struct Case {
        const char* what;
        std::chrono::milliseconds pace;
        int storedWhenDone;  // reports of the five found stored as each completes
        int writes;          // after WaitIdle
    };
    // Without threads nothing can be put off: every report is written as it comes.
    const bool putOff = eng::kBackgroundThreads;
    // With a pace of zero, five reports make five writes. With an hour and threads, one report is
    // found stored as it completes and the other four share a second write, giving 1 and 2.
    const Case cases[] = {
        {"each report apart", std::chrono::milliseconds(0), 5, 5},
        {"five reports in a moment", std::chrono::hours(1), putOff ? 1 : 5, putOff ? 2 : 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainLoop loop;
        auto owned = std::make_unique<CountedStorage>();
        // The reference is taken before ownership moves into Open, so the test can still read the
        // counters while the services hold the storage.
        CountedStorage& storage = *owned;
        LocalServices services(loop.completions);
        services.set_writePace(c.pace);
        services.Open(std::move(owned));
        ASSERT_FALSE(SignedIn(loop, services, "production"));
        // Signing in has already written, so only writes beyond this count are charged to the
        // reports.
        const int before = storage.writes();  // the new player's id
        // As the game's fixed-step loop runs: each report's results wait for it, a frame on.
        loop.completions.SetWaitForLateWork(true);
        int storedWhenDone = 0, done = 0;
        // Scores rise from 10 to 50, so each report is a new best. The stored best equals 10 * k
        // inside the completion only if that very report has been written by then.
        for (int k = 1; k <= 5; ++k) {
            services.AddPlayerScore("scores", 10.0 * k, [&, k](auto error) {
                EXPECT_FALSE(error);
                storedWhenDone += storage.StoredBest() == 10.0 * k ? 1 : 0;
                ++done;
            });
            loop.RunFrame();
            ASSERT_EQ(done, k);
        }
        EXPECT_EQ(storedWhenDone, c.storedWhenDone);
        // Brings forward a write that was put off, which would otherwise be an hour away.
        services.WaitIdle();
        EXPECT_EQ(storage.writes() - before, c.writes);
        EXPECT_EQ(storage.StoredBest(), 50) << "the best report stored in the end";
    }
}

TEST(WorkQueue, AJobPutOffRunsWhenDueWhenWaitedOnOrAsTheQueueGoes) {
    if (!eng::kBackgroundThreads) GTEST_SKIP() << "without threads every job runs at once";
    // Each job adds its own power of ten, so the sum tells which jobs ran. After the wait 101 is 1
    // + 100, whereas 111 would show that the replaced job ran too. The counter is declared outside
    // the block because the last job runs while the queue is being destroyed.
    std::atomic<int> ran{0};
    {
        eng::services::WorkQueue queue;
        queue.StartThread();
        queue.RunLater(std::chrono::milliseconds(1), [&] { ran += 1; });
        // Polls for up to 5000 sleeps of a millisecond, so a slow machine passes and a job that
        // never runs still ends in a failure.
        for (int k = 0; k < 5000 && ran == 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(ran, 1) << "when due";
        queue.RunLater(std::chrono::hours(1), [&] { ran += 10; });
        queue.RunLater(std::chrono::hours(2), [&] { ran += 100; });  // replaces it
        queue.WaitIdle();
        EXPECT_EQ(ran, 101) << "when waited on, the newest job only";
        queue.RunLater(std::chrono::hours(1), [&] { ran += 1000; });
    }
    EXPECT_EQ(ran, 1101) << "as the queue goes";
}

TEST(FaultPlan, ParsesCountsKindsAndRejectsNonsense) {
    struct Case {
        const char* text;
        bool ok;
        FaultPlan::Op op;
        int count;
        ServiceError::Kind kind;
    };
    using K = ServiceError::Kind;
    using O = FaultPlan::Op;
    // A count left out or given as * means kEvery, and a kind left out means Request. In
    // "signin:auth" the second field is a kind and the count is the one left out. For rejected
    // texts only the text and the false matter.
    const Case cases[] = {
        {"fetch:4", true, O::Fetch, 4, K::Request},
        {"signin", true, O::SignIn, FaultPlan::kEvery, K::Request},
        {"report:*:other", true, O::Report, FaultPlan::kEvery, K::Other},
        {"init:2:auth", true, O::Init, 2, K::Authentication},
        {"signin:auth", true, O::SignIn, FaultPlan::kEvery, K::Authentication},
        {"", false, O::Fetch, 0, K::Request},
        {"fetch:0", false, O::Fetch, 0, K::Request},
        {"fetch:-1", false, O::Fetch, 0, K::Request},
        {"fetch:4:auth:x", false, O::Fetch, 0, K::Request},
        {"download", false, O::Fetch, 0, K::Request},
        {"fetch,", false, O::Fetch, 0, K::Request},
    };
    for (const Case& c : cases) {
        std::string error;
        auto plan = FaultPlan::Parse(c.text, error);
        ASSERT_EQ(plan.has_value(), c.ok) << c.text;
        // A rejected text must come with a message. The remaining checks are skipped, as there is
        // no plan to look into.
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(plan->faults.size(), 1u) << c.text;
        EXPECT_EQ(plan->faults[0].op, c.op) << c.text;
        EXPECT_EQ(plan->faults[0].count, c.count) << c.text;
        EXPECT_EQ(plan->faults[0].kind, c.kind) << c.text;
    }
    std::string error;
    auto two = FaultPlan::Parse("signin,report:2:other", error);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->faults.size(), 2u);
}

TEST(FaultyServices, FailsTheNamedCallsThenPassesThrough) {
    MainLoop loop;
    std::string error;
    auto owned = std::make_unique<LocalServices>(loop.completions);
    // Kept from before the move into the wrapper, to compare the player id of the wrapped services
    // with the one the wrapper gives.
    LocalServices& local = *owned;
    FaultyServices faulty(std::move(owned), *FaultPlan::Parse("fetch:2,signin:1:auth", error),
                          loop.post());
    std::vector<std::optional<ServiceError>> results;
    auto record = [&](std::optional<ServiceError> e) { results.push_back(e); };
    // Both calls are made before any frame runs. No fault is planned for initialising, so it
    // passes through, while the single sign-in fault is used up here and the second attempt
    // succeeds.
    faulty.Initialize("production", record);
    faulty.SignInAnonymously(record);
    loop.RunFrame();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->kind, ServiceError::Kind::Authentication);
    EXPECT_FALSE(faulty.IsSignedIn()) << "the failed sign-in never reached the services";
    faulty.SignInAnonymously(record);
    loop.RunFrame();
    EXPECT_TRUE(faulty.IsSignedIn());
    EXPECT_EQ(faulty.PlayerId(), local.PlayerId());
    int failed = 0, answered = 0;
    // With "fetch:2" the first two fetches fail and the third is answered. Before each frame the
    // total equals i, the completions of the earlier rounds alone.
    for (int i = 0; i < 3; ++i) {
        faulty.GetPlayerEntry("scores", [&](std::optional<ServiceError> e, PlayerStanding) {
            (e ? failed : answered) += 1;
        });
        EXPECT_EQ(failed + answered, i) << "nothing completes inside the call";
        loop.RunFrame();
    }
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(answered, 1);
    // Calls are counted whether they fail or pass through: three fetches with two failures, and
    // two sign-ins.
    EXPECT_EQ(faulty.calls(FaultPlan::Op::Fetch), 3);
    EXPECT_EQ(faulty.failures(FaultPlan::Op::Fetch), 2);
    EXPECT_EQ(faulty.calls(FaultPlan::Op::SignIn), 2);
}

}  // namespace
