#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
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
    // The canvas's size in its units (1080 x 1920 unless a backend's output is taller, see
    // art::CanvasMapping). A change resizes the root objects of the canvas's size with it.
    Vec2 canvasSize() const { return canvasSize_; }
    void SetCanvasSize(Vec2 size);
    std::vector<Object*> roots() const;
    // An active object by name: the first in the tree's order, found through an index of
    // names rather than a walk of the tree.
    Object* Find(const std::string& name) const;
    // Active objects' behaviours of a kind, creation order. The answer is kept per kind until
    // the scene changes (a behaviour added or gone, an object activated, moved or destroyed).
    template <class T>
    std::vector<T*> FindAll() const;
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
    template <class F>
    void ForEachLive(F&& f);
    // Calls `f` on the live behaviours of `list` (the active ones with an Update or a
    // LateUpdate, as far as seen), then drops from it those found inactive or without one.
    template <class F>
    void ForEachIn(std::vector<Behaviour*>& list, bool Behaviour::*wants, bool Behaviour::*listed,
                   F&& f);
    void ListForUpdates(Behaviour& b);
    // Names: kept as objects are made, renamed and destroyed.
    void Named(Object& o);
    void Renamed(Object& o, const std::string& before);
    void Unnamed(Object& o, const std::string& name);
    void SceneChanged() { ++sceneGeneration_; }

    Time time_;
    WallClock wallClock_;
    Logger logger_;
    std::uint64_t seed_ = Random::kDefaultSeed;
    Random random_;
    Random dealRandom_;
    TaskScheduler tasks_;
    std::vector<std::unique_ptr<Object>> roots_;
    std::vector<Behaviour*> behaviours_;  // creation order; dead ones removed at collection
    // The active behaviours with an Update (or LateUpdate) of their own, as far as seen, in
    // creation order: a frame walks only these.
    std::uint64_t nextSerial_ = 1;
    std::vector<Behaviour*> updaters_;
    std::vector<Behaviour*> lateUpdaters_;
    std::uint64_t listEdits_ = 0;  // rises with every change of those two lists
    std::unordered_multimap<std::string, Object*> named_;
    // What FindAll keeps per kind: the behaviours of that kind (alive, in creation order) as
    // far as the serials examined, and the active ones among them as of a scene generation.
    struct FoundKind {
        std::vector<Behaviour*> members;
        std::uint64_t examined = 0;  // the serial of the last behaviour looked at
        std::uint64_t generation = 0;
        std::vector<Behaviour*> found;
    };
    mutable std::unordered_map<std::type_index, FoundKind> foundKinds_;
    std::uint64_t sceneGeneration_ = 1;
    // Rises whenever an object's size, anchors, pivot or parent changes: the rectangles the
    // objects keep are good until then.
    std::uint64_t layoutGeneration_ = 1;
    Vec2 canvasSize_{1080, 1920};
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
void Engine::ForEachLive(F&& f) {
    size_t count = behaviours_.size();  // those created meanwhile wait for the next pass
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (!b->IsAlive() || !b->isActiveAndEnabled()) continue;
        f(*b);
    }
}

template <class F>
void Engine::ForEachIn(std::vector<Behaviour*>& list, bool Behaviour::*wants,
                       bool Behaviour::*listed, F&& f) {
    // In creation order, as a walk of every behaviour would go: one activated meanwhile is
    // reached if it comes later, one created meanwhile waits for the next pass.
    // The next one is looked up again only after the list has changed (one was activated).
    const std::uint64_t limit = nextSerial_;
    std::uint64_t reached = 0;
    bool drop = false;
    auto later = [](std::uint64_t serial, const Behaviour* b) { return serial < b->serial_; };
    std::size_t next = 0;
    for (std::uint64_t seen = listEdits_;; ++next) {
        if (seen != listEdits_) {
            seen = listEdits_;
            next = static_cast<std::size_t>(
                std::upper_bound(list.begin(), list.end(), reached, later) - list.begin());
        }
        if (next >= list.size() || list[next]->serial_ >= limit) break;
        Behaviour& b = *list[next];
        reached = b.serial_;
        if (!(b.*wants) || !b.isActiveAndEnabled()) {
            drop = true;
            continue;
        }
        f(b);
        drop = drop || !(b.*wants);
    }
    // Off the list until activated again (the dead stay until the garbage is collected, so
    // reading them here is safe).
    if (!drop) return;
    ++listEdits_;
    std::erase_if(list, [&](Behaviour* b) {
        if (b->*wants && b->isActiveAndEnabled()) return false;
        b->*listed = false;
        return true;
    });
}

template <class T>
std::vector<T*> Engine::FindAll() const {
    FoundKind& kind = foundKinds_[std::type_index(typeid(T))];
    // Only the behaviours made since the last look are cast; the rest are known.
    auto fresh = std::upper_bound(
        behaviours_.begin(), behaviours_.end(), kind.examined,
        [](std::uint64_t serial, const Behaviour* b) { return serial < b->serial_; });
    for (auto it = fresh; it != behaviours_.end(); ++it) {
        if ((*it)->IsAlive() && dynamic_cast<T*>(*it)) kind.members.push_back(*it);
    }
    if (!behaviours_.empty()) kind.examined = behaviours_.back()->serial_;
    if (kind.generation != sceneGeneration_) {
        kind.generation = sceneGeneration_;
        kind.found.clear();
        for (Behaviour* b : kind.members) {
            if (b->IsAlive() && b->gameObject().activeInHierarchy()) kind.found.push_back(b);
        }
    }
    std::vector<T*> out;
    out.reserve(kind.found.size());
    for (Behaviour* b : kind.found) out.push_back(static_cast<T*>(b));
    return out;
}

template <class T>
T* Engine::FindFirst() const {
    auto all = FindAll<T>();
    return all.empty() ? nullptr : all.front();
}

}  // namespace eng
