#pragma once
// Small fixtures for the engine tests: a behaviour that writes each lifecycle call into a
// shared journal (so a test can compare whole call orders), hooks to act inside those calls,
// and a few frame tasks written as plain coroutine functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Engine.h"
#include "platform/services/LocalServices.h"

namespace enginetest {

using Journal = std::vector<std::string>;

// Steps frames of `step` seconds until `done` holds, at most `maxFrames` of them.
template <class F>
[[nodiscard]] bool StepUntil(eng::Engine& engine, F done, int maxFrames,
                             float step = 1.0f / 60.0f) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine.Step(step);
    }
    return done();
}

// The leaderboard a game scene in a test plays against: the embedded one, in memory only
// (the engine itself starts offline; the program wires the stored one).
inline eng::services::LocalServices& UseMemoryServices(eng::Engine& engine) {
    auto owned = std::make_unique<eng::services::LocalServices>(engine.completions());
    eng::services::LocalServices& services = *owned;
    engine.SetServices(std::move(owned));
    return services;
}

// A wait that a fixture's helper cannot go on without. One that times out throws, which
// ends the test as failed with what was awaited: an ASSERT inside a helper would only leave
// the helper, and the test would go on as if the wait had ended.
struct WaitTimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};
template <class F>
void Await(eng::Engine& engine, F done, int maxFrames, const std::string& what,
           float step = 1.0f / 60.0f) {
    if (!StepUntil(engine, done, maxFrames, step)) {
        throw WaitTimedOut("waited " + std::to_string(maxFrames) + " frames for " + what);
    }
}

// Stands in for the engine's main loop around a set of completions: each RunFrame is a frame,
// running the results due by then.
struct MainLoop {
    eng::Completions completions;
    std::uint64_t frame = 0;
    eng::services::Post post() {
        return [this](std::function<void()> work) { completions.Post(std::move(work)); };
    }
    int RunFrame() {
        completions.SetFrame(++frame);
        int ran = 0;
        completions.RunDue([&ran](std::function<void()>& work) {
            ++ran;
            work();
        });
        return ran;
    }
};

// A whole file as text; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes "<tag>.<call>" for every lifecycle call; a hook, when set, runs inside that call.
class Probe : public eng::Behaviour {
  public:
    Probe(Journal& journal, std::string tag) : journal_(&journal), tag_(std::move(tag)) {}

    std::function<void(Probe&)> onAwake, onEnable, onStart, onUpdate, onLateUpdate, onDisable,
        onDestroy;
    bool noteFrames = true;  // Update and LateUpdate go to the journal too
    int updates = 0;
    int lateUpdates = 0;
    int starts = 0;
    int sizeChanges = 0;
    int value = 0;  // a field a template sets after adding the behaviour
    int valueAtAwake = -1;
    int childCountAtAwake = -1;

    const std::string& tag() const { return tag_; }
    void Note(const std::string& what) { journal_->push_back(tag_ + "." + what); }

  protected:
    void Awake() override {
        valueAtAwake = value;
        childCountAtAwake = gameObject().childCount();
        Run("Awake", onAwake);
    }
    void OnEnable() override { Run("OnEnable", onEnable); }
    void Start() override {
        ++starts;
        Run("Start", onStart);
    }
    void Update() override {
        ++updates;
        Run(noteFrames ? "Update" : "", onUpdate);
    }
    void LateUpdate() override {
        ++lateUpdates;
        Run(noteFrames ? "LateUpdate" : "", onLateUpdate);
    }
    void OnDisable() override { Run("OnDisable", onDisable); }
    void OnDestroy() override { Run("OnDestroy", onDestroy); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Unpause"); }
    void OnApplicationFocus(bool focused) override { Note(focused ? "Focus" : "Blur"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void OnRectSizeChanged() override {
        ++sizeChanges;
        Note("SizeChanged");
    }

  private:
    void Run(const std::string& what, const std::function<void(Probe&)>& hook) {
        if (!what.empty()) Note(what);
        if (hook) {
            auto copy = hook;  // the hook may destroy this behaviour
            copy(*this);
        }
    }

    Journal* journal_;
    std::string tag_;
};

// An object with a probe on it.
inline Probe& AddProbe(eng::Engine& engine, Journal& journal, const std::string& name,
                       eng::Object* parent = nullptr) {
    return engine.CreateObject(name, parent).AddBehaviour<Probe>(journal, name);
}

// A frame task that notes each step; parameters live in the coroutine frame.
inline eng::Task NoteAfterFrames(Journal* journal, std::string what, int frames) {
    for (int i = 0; i < frames; ++i) co_await eng::NextFrame{};
    journal->push_back(what);
}

inline eng::Task NoteAfterSeconds(Journal* journal, std::string what, double seconds) {
    co_await eng::WaitForSeconds(seconds);
    journal->push_back(what);
}

inline eng::Task NoteAtEndOfFrame(Journal* journal, std::string what) {
    co_await eng::EndOfFrame{};
    journal->push_back(what);
}

// Frames needed at 1/60 s for a wait of this many scaled seconds to be over.
inline int FramesFor(double seconds) {
    int frames = 0;
    double t = 0;
    while (t < seconds) {
        t += static_cast<double>(1.0f / 60.0f);
        ++frames;
    }
    return frames < 1 ? 1 : frames;
}

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace enginetest
