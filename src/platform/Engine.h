#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Completions.h"
#include "platform/Log.h"
#include "platform/Object.h"
#include "platform/Random.h"
#include "platform/Task.h"
#include "platform/Time.h"

namespace eng {

class PointerInput;
class TweenManager;
class Templates;
class Prefs;
class AudioBackend;
class Haptics;
class Application;
class Analytics;
class DurableStorage;
class ReviewService;
struct DrawList;
namespace services {
class OnlineServices;
}

// Draws a frame's draw list: the window, a browser canvas, or nothing (headless).
class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual void Present(const DrawList& list) = 0;
};

// The host engine: owns the scene, runs the frame, and gives access to the host's
// facilities. One frame (Step) runs, in this order:
//   1. pointer events queued since the last frame
//   2. pending Start calls
//   3. Update of every behaviour
//   4. frame tasks waiting a frame or seconds, due delayed calls, posted work, tweens
//   5. pending Start calls again (behaviours created in 3 and 4)
//   6. LateUpdate of every behaviour
//   7. deferred destructions (end of frame and due delayed destructions)
//   8. drawing
//   9. frame tasks waiting for the end of the frame
class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine game code runs in (a service locator: set while this engine exists).
    static Engine& Current();
    static bool HasCurrent();

    // Scene.
    Object& CreateObject(const std::string& name, Object* parent = nullptr);
    std::vector<Object*> roots() const;
    Object* Find(const std::string& name) const;  // an active object by name
    template <class T>
    std::vector<T*> FindAll() const;  // active objects' behaviours of a kind, creation order
    template <class T>
    T* FindFirst() const;

    // Destruction.
    void DestroyImmediate(Object& object);
    void Destroy(Object& object);                  // at the end of this frame
    void Destroy(Object& object, double seconds);  // after scaled seconds
    void DestroyBehaviour(Behaviour& behaviour);   // at once

    // Frames.
    void Step(float unscaledDelta);
    void StepFrames(int frames, float delta = 1.0f / 60.0f);
    void StepSeconds(double seconds, float delta = 1.0f / 60.0f);
    const Time& time() const { return time_; }
    void SetTimeScale(float scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    void SetTargetFrameRate(int fps) { time_.targetFrameRate = fps; }
    std::chrono::system_clock::time_point Now() const { return wallClock_(); }
    void SetWallClock(WallClock clock) { wallClock_ = std::move(clock); }

    // Application events, delivered to every active behaviour.
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);
    void Quit();  // OnApplicationQuit, then the preferences store is saved
    bool quitRequested() const { return quitRequested_; }

    // A key or system command from the backend, carried out at the start of the next frame
    // after the pointer input: Back is offered to the behaviours, the one on top first;
    // ToggleFullScreen goes to the application.
    void SendCommand(Command command) { commands_.push_back(command); }
    // Called with a command that no behaviour answered (a browser page then lets its own
    // back go through, out of the page); none by default.
    void SetUnansweredCommand(std::function<void(Command)> call) {
        unansweredCommand_ = std::move(call);
    }

    // Work handed back to the main loop from the main thread (the completion of an
    // asynchronous call that had nothing to wait for). Runs in the frame, after the due
    // delayed calls. Work done on another thread hands its results back through a ticket of
    // completions() instead, so that they land on a frame the program decides.
    void Post(std::function<void()> work);
    Completions& completions() { return completions_; }

    // Delayed calls (see Behaviour::Invoke).
    void Invoke(Behaviour& target, const std::string& name, double seconds,
                std::function<void()> call);
    void CancelInvoke(const Behaviour& target, const std::string& name);
    bool IsInvoking(const Behaviour& target, const std::string& name) const;

    // Facilities.
    TaskScheduler& tasks() { return tasks_; }
    Logger& log() { return logger_; }
    // The run's random streams, both from one seed: the deals' own (which pieces come and how
    // they are turned) and the rest (effects, ads, sounds, the built-in player), so that
    // cosmetic draws never change the pieces.
    Random& random() { return random_; }
    Random& dealRandom() { return dealRandom_; }
    void SeedRandom(std::uint64_t seed);
    std::uint64_t seed() const { return seed_; }
    PointerInput& input() { return *input_; }
    TweenManager& tweens() { return *tweens_; }
    Templates& templates() { return *templates_; }
    Prefs& prefs() { return *prefs_; }
    AudioBackend& audio() { return *audio_; }
    Haptics& haptics() { return *haptics_; }
    Application& application() { return *application_; }
    Analytics& analytics() { return *analytics_; }               // a recording one until set
    void SetAnalytics(std::unique_ptr<Analytics> analytics);     // null: a recording one
    services::OnlineServices& services() { return *services_; }  // offline until set
    void SetServices(std::unique_ptr<services::OnlineServices> services);  // null: offline
    ReviewService& review() { return *review_; }                           // none in-app until set
    void SetReview(std::unique_ptr<ReviewService> review);
    void SetAudio(std::unique_ptr<AudioBackend> audio);             // null: silent
    void SetHaptics(std::unique_ptr<Haptics> haptics);              // null: logged pulses
    void SetApplication(std::unique_ptr<Application> application);  // null: headless
    // Where the game keeps stores of its own by name (files of the data directory, values of
    // the browser's local storage); none until set, and then a store opens as nothing.
    using StorageOpener = std::function<std::unique_ptr<DurableStorage>(const std::string& name)>;
    void SetStorageOpener(StorageOpener opener) { storageOpener_ = std::move(opener); }
    std::unique_ptr<DurableStorage> OpenStorage(const std::string& name);
    void SetRenderer(Renderer* renderer) { renderer_ = renderer; }
    const DrawList& lastDrawList() const { return *drawList_; }
    const DrawList& BuildDrawList();  // rebuild from the scene now (screenshots, tests)
    void SetBuildDrawList(bool build) { buildDrawList_ = build; }

    // While a tree is being built (a template), Awake and OnEnable wait until the whole tree
    // and its field values are in place, then run in creation order.
    void BeginConstruction() { ++deferAwake_; }
    void EndConstruction();

  private:
    friend class Object;
    friend class Behaviour;

    struct DelayedCall {
        Ref<Behaviour> target;
        const Behaviour* key;
        std::string name;
        double dueAt;
        std::uint64_t setFrame;
        std::function<void()> call;
    };
    struct DelayedDestroy {
        Ref<Object> object;
        double dueAt;
    };

    // Lifecycle plumbing.
    void Register(Behaviour& b);
    void ActivateBehaviour(Behaviour& b);    // Awake / OnEnable / queue Start, as due
    void DeactivateBehaviour(Behaviour& b);  // OnDisable and the end of its frame tasks
    void HierarchyActivated(Object& o);
    void HierarchyDeactivated(Object& o, bool root = true);
    void QueueStart(Behaviour& b);
    void RunPendingStarts();
    void KillBehaviour(Behaviour& b);
    void KillTree(Object& o);
    void RunDelayedCalls();
    void RunPosted();
    void RunCommands();
    void RunDeferredDestroys();
    void CollectGarbage();
    // `wants` (a flag of the behaviour's), when given, skips those without it before the
    // costlier liveness checks.
    template <class F>
    void ForEachLive(F&& f, bool Behaviour::*wants = nullptr);

    Time time_;
    WallClock wallClock_;
    Logger logger_;
    std::uint64_t seed_ = Random::kDefaultSeed;
    Random random_;
    Random dealRandom_;
    TaskScheduler tasks_;
    std::vector<std::unique_ptr<Object>> roots_;
    std::vector<Behaviour*> behaviours_;         // creation order; dead ones removed at collection
    std::vector<Ref<Behaviour>> pendingStarts_;  // queued since the last run
    std::vector<Ref<Behaviour>> waitingStarts_;  // queued, but inactive when last tried
    bool startsMayWake_ = false;                 // something was activated since then
    std::vector<DelayedCall> delayedCalls_;
    std::vector<Command> commands_;
    std::function<void(Command)> unansweredCommand_;
    Completions completions_;  // before the facilities whose background work it carries
    std::vector<Ref<Object>> endOfFrameDestroys_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<std::unique_ptr<Object>> deadObjects_;  // freed at the end of the frame
    std::vector<std::unique_ptr<Behaviour>> deadBehaviours_;
    std::unique_ptr<PointerInput> input_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<Templates> templates_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<AudioBackend> audio_;
    std::unique_ptr<services::OnlineServices> services_;
    std::unique_ptr<ReviewService> review_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<Application> application_;
    std::unique_ptr<Analytics> analytics_;
    StorageOpener storageOpener_;
    std::unique_ptr<DrawList> drawList_;
    Renderer* renderer_ = nullptr;
    bool buildDrawList_ = true;
    bool quitRequested_ = false;
    int deferAwake_ = 0;  // while a template builds its tree, Awake waits for the whole tree
    std::vector<Ref<Behaviour>> deferredAwakes_;
    Engine* previous_ = nullptr;
};

template <class F>
void Engine::ForEachLive(F&& f, bool Behaviour::*wants) {
    size_t count = behaviours_.size();  // those created meanwhile wait for the next pass
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (wants && !(b->*wants)) continue;
        if (!b->IsAlive() || !b->isActiveAndEnabled()) continue;
        f(*b);
    }
}

template <class T>
std::vector<T*> Engine::FindAll() const {
    std::vector<T*> out;
    for (Behaviour* b : behaviours_) {
        if (!b->IsAlive() || !b->gameObject().activeInHierarchy()) continue;
        if (auto* t = dynamic_cast<T*>(b)) out.push_back(t);
    }
    return out;
}

template <class T>
T* Engine::FindFirst() const {
    auto all = FindAll<T>();
    return all.empty() ? nullptr : all.front();
}

}  // namespace eng
