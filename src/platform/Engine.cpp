#include "platform/Engine.h"

#include <algorithm>
#include <csignal>

#include "platform/Analytics.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/DrawList.h"
#include "platform/DurableStorage.h"
#include "platform/Guard.h"
#include "platform/Haptics.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/Review.h"
#include "platform/Templates.h"
#include "platform/Tween.h"
#include "platform/services/OfflineServices.h"

namespace eng {

namespace {
Engine* g_current = nullptr;  // service locator slot for the running engine
}

Engine& Engine::Current() {
    // Game code runs only from an engine's calls, where this is set; anything else asking is
    // told plainly.
    if (!g_current) ThrowNotFound("a running engine (Engine::Current)");
    return *g_current;
}
bool Engine::HasCurrent() {
    return g_current != nullptr;
}

namespace {
constexpr std::uint64_t kDealStream = 1;
}

Engine::Engine()
    : wallClock_([] { return std::chrono::system_clock::now(); }),
      dealRandom_(DeriveSeed(Random::kDefaultSeed, kDealStream)),
      input_(std::make_unique<PointerInput>(*this)),
      tweens_(std::make_unique<TweenManager>()),
      templates_(std::make_unique<Templates>(*this)),
      prefs_(std::make_unique<Prefs>()),
      audio_(std::make_unique<NullAudio>()),
      haptics_(std::make_unique<LoggingHaptics>()),
      application_(std::make_unique<HeadlessApplication>()),
      analytics_(std::make_unique<RecordingAnalytics>()),
      drawList_(std::make_unique<DrawList>()) {
    // Offline until the program wires a backend: the engine knows none of them.
    services_ = std::make_unique<services::OfflineServices>(
        [this](std::function<void()> w) { Post(std::move(w)); });
    review_ =
        std::make_unique<NoReviewFlow>([this](std::function<void()> w) { Post(std::move(w)); });
    prefs_->SetCompletions(&completions_);
#ifdef SIGXFSZ
    // A file grown past the process's size limit (ulimit -f) fails its write with EFBIG, as a
    // full disk fails it, rather than end the game.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    previous_ = g_current;
    g_current = this;
    Logger::Install(&logger_);
}

Engine::~Engine() {
    tasks_.Clear();
    delayedCalls_.clear();
    tweens_->Clear();
    auto roots = this->roots();
    for (Object* r : roots) DestroyImmediate(*r);
    CollectGarbage();
    if (g_current == this) g_current = previous_;
}

void Engine::SeedRandom(std::uint64_t seed) {
    seed_ = seed;
    random_.Seed(seed);
    dealRandom_.Seed(DeriveSeed(seed, kDealStream));
}

void Engine::SetServices(std::unique_ptr<services::OnlineServices> services) {
    services_ = services ? std::move(services)
                         : std::make_unique<services::OfflineServices>(
                               [this](std::function<void()> w) { Post(std::move(w)); });
}
void Engine::SetReview(std::unique_ptr<ReviewService> review) {
    review_ = review ? std::move(review)
                     : std::make_unique<NoReviewFlow>(
                           [this](std::function<void()> w) { Post(std::move(w)); });
}
// Each facility always has a backend (null puts the headless one back), so the accessors
// never find nothing.
void Engine::SetAudio(std::unique_ptr<AudioBackend> audio) {
    audio_ = audio ? std::move(audio) : std::make_unique<NullAudio>();
}
void Engine::SetHaptics(std::unique_ptr<Haptics> haptics) {
    haptics_ = haptics ? std::move(haptics) : std::make_unique<LoggingHaptics>();
}
void Engine::SetApplication(std::unique_ptr<Application> application) {
    application_ = application ? std::move(application) : std::make_unique<HeadlessApplication>();
}
std::unique_ptr<DurableStorage> Engine::OpenStorage(const std::string& name) {
    return storageOpener_ ? storageOpener_(name) : nullptr;
}

void Engine::SetAnalytics(std::unique_ptr<Analytics> analytics) {
    analytics_ = analytics ? std::move(analytics) : std::make_unique<RecordingAnalytics>();
}

Object& Engine::CreateObject(const std::string& name, Object* parent) {
    std::unique_ptr<Object> owned(new Object(*this, name));
    Object& o = *owned;
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(std::move(owned));
    } else {
        roots_.push_back(std::move(owned));
    }
    Named(o);
    SceneChanged();
    return o;
}

void Engine::SetCanvasSize(Vec2 size) {
    if (size == canvasSize_) return;
    const Vec2 was = canvasSize_;
    canvasSize_ = size;
    for (const auto& r : roots_) {
        if (!r->destroyed() && r->size() == was) r->SetSize(size);
    }
}

std::vector<Object*> Engine::roots() const {
    std::vector<Object*> out;
    for (const auto& r : roots_) out.push_back(r.get());
    return out;
}

namespace {
// Where an object comes in a walk of the tree, parents before their children: its sibling
// indexes from the root down (the root's among the roots).
std::vector<int> TreePosition(const Object& o) {
    std::vector<int> path;
    for (const Object* at = &o; at; at = at->parent()) path.push_back(at->siblingIndex());
    std::reverse(path.begin(), path.end());
    return path;
}
}  // namespace

Object* Engine::Find(const std::string& name) const {
    auto [begin, end] = named_.equal_range(name);
    Object* first = nullptr;
    std::vector<int> firstAt;
    for (auto it = begin; it != end; ++it) {
        Object* o = it->second;
        if (!o->activeInHierarchy()) continue;
        if (!first) {
            first = o;
            continue;
        }
        // Names are mostly unique: the tree's order is worked out only when they are not.
        if (firstAt.empty()) firstAt = TreePosition(*first);
        std::vector<int> at = TreePosition(*o);
        if (at < firstAt) {
            first = o;
            firstAt = std::move(at);
        }
    }
    return first;
}

void Engine::Named(Object& o) {
    named_.emplace(o.name(), &o);
}

void Engine::Unnamed(Object& o, const std::string& name) {
    auto [begin, end] = named_.equal_range(name);
    for (auto it = begin; it != end; ++it) {
        if (it->second != &o) continue;
        named_.erase(it);
        return;
    }
}

void Engine::Renamed(Object& o, const std::string& before) {
    Unnamed(o, before);
    if (o.IsAlive()) Named(o);
}

// ---- lifecycle ----

void Engine::Register(Behaviour& b) {
    behaviours_.push_back(&b);
    b.serial_ = nextSerial_++;
    SceneChanged();
    if (deferAwake_ > 0) {
        deferredAwakes_.push_back(Ref<Behaviour>(b));
        return;
    }
    if (b.gameObject().activeInHierarchy()) ActivateBehaviour(b);
}

void Engine::EndConstruction() {
    if (--deferAwake_ > 0) return;
    auto list = std::move(deferredAwakes_);
    deferredAwakes_.clear();
    for (auto& ref : list) {
        if (Behaviour* b = ref.get(); b && b->gameObject().activeInHierarchy()) {
            ActivateBehaviour(*b);
        }
    }
    // Rectangles sized while the tree was built are reported once everything is awake.
    for (auto& ref : list) {
        Behaviour* b = ref.get();
        if (!b || !b->sizeChangePending_ || !b->awoken_) continue;
        b->sizeChangePending_ = false;
        Guard("OnRectSizeChanged", b, [b] { b->OnRectSizeChanged(); });
    }
}

void Engine::ActivateBehaviour(Behaviour& b) {
    if (!b.IsAlive()) return;
    startsMayWake_ = true;
    if (!b.awoken_) {
        if (deferAwake_ > 0) {  // a tree is still being built: wake with the rest of it
            deferredAwakes_.push_back(Ref<Behaviour>(b));
            return;
        }
        b.awoken_ = true;
        Guard("Awake", &b, [&b] { b.Awake(); });
        if (!b.IsAlive()) return;
    }
    if (b.enabled_ && !b.enableNotified_ && b.gameObject().activeInHierarchy()) {
        b.enableNotified_ = true;
        Guard("OnEnable", &b, [&b] { b.OnEnable(); });
        if (!b.IsAlive()) return;
    }
    if (b.isActiveAndEnabled()) ListForUpdates(b);
    if (!b.started_) QueueStart(b);
}

void Engine::ListForUpdates(Behaviour& b) {
    auto list = [this, &b](std::vector<Behaviour*>& into, bool wants, bool& listed) {
        if (!wants || listed) return;
        listed = true;
        ++listEdits_;
        auto at = std::upper_bound(
            into.begin(), into.end(), b.serial_,
            [](std::uint64_t serial, const Behaviour* other) { return serial < other->serial_; });
        into.insert(at, &b);
    };
    list(updaters_, b.updates_, b.inUpdaters_);
    list(lateUpdaters_, b.lateUpdates_, b.inLateUpdaters_);
}

void Engine::DeactivateBehaviour(Behaviour& b) {
    if (b.enableNotified_) {
        b.enableNotified_ = false;
        Guard("OnDisable", &b, [&b] { b.OnDisable(); });
    }
}

void Engine::HierarchyActivated(Object& o) {
    if (!o.activeSelf_ || o.destroyed()) return;
    for (size_t i = 0; i < o.behaviours_.size(); ++i) ActivateBehaviour(*o.behaviours_[i]);
    for (size_t i = 0; i < o.children_.size(); ++i) HierarchyActivated(*o.children_[i]);
}

void Engine::HierarchyDeactivated(Object& o, bool root) {
    if (!root && !o.activeSelf_) return;  // was already inactive from here down
    for (size_t i = 0; i < o.behaviours_.size(); ++i) {
        Behaviour& b = *o.behaviours_[i];
        DeactivateBehaviour(b);
        tasks_.StopAll(b);  // frame tasks end when their object is deactivated
    }
    for (size_t i = 0; i < o.children_.size(); ++i) HierarchyDeactivated(*o.children_[i], false);
}

void Engine::QueueStart(Behaviour& b) {
    if (b.startQueued_ || b.started_) return;
    b.startQueued_ = true;
    pendingStarts_.push_back(Ref<Behaviour>(b));
}

void Engine::RunPendingStarts() {
    // Those still inactive are tried again, first, only once something was activated: only
    // an activation can make them due.
    std::vector<Ref<Behaviour>> waiting;
    if (startsMayWake_) {
        startsMayWake_ = false;
        waitingStarts_.insert(waitingStarts_.end(), std::make_move_iterator(pendingStarts_.begin()),
                              std::make_move_iterator(pendingStarts_.end()));
        pendingStarts_ = std::move(waitingStarts_);
        waitingStarts_.clear();
    } else {
        waiting = std::move(waitingStarts_);
        waitingStarts_.clear();
    }
    // Starts may create behaviours that want their Start too: run until none is left.
    while (!pendingStarts_.empty()) {
        auto batch = std::move(pendingStarts_);
        pendingStarts_.clear();
        for (auto& ref : batch) {
            Behaviour* b = ref.get();
            if (!b || b->started_) continue;
            if (!b->isActiveAndEnabled()) {
                waiting.push_back(ref);
                continue;
            }
            b->started_ = true;
            b->startQueued_ = false;
            Guard("Start", b, [b] { b->Start(); });
        }
    }
    waitingStarts_ = std::move(waiting);
}

void Behaviour::set_enabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!object_->activeInHierarchy() || !IsAlive()) return;
    if (enabled) {
        engine().ActivateBehaviour(*this);
    } else {
        engine().DeactivateBehaviour(*this);
    }
}

// ---- destruction ----

void Engine::KillBehaviour(Behaviour& b) {
    if (!b.IsAlive()) return;
    DeactivateBehaviour(b);
    if (!b.IsAlive()) return;  // its OnDisable destroyed it already
    if (b.awoken_) Guard("OnDestroy", &b, [&b] { b.OnDestroy(); });
    tasks_.StopAll(b);
    std::erase_if(delayedCalls_, [&](const DelayedCall& c) { return c.key == &b; });
    b.EndLife();
    SceneChanged();
}

void Engine::KillTree(Object& o) {
    if (o.destroyed()) return;
    // Hooks may add, remove or destroy children and behaviours (even this object) meanwhile:
    // walk snapshots until nothing alive is left, so none is skipped. The snapshots stay
    // valid: what is removed lives on in the dead lists until the frame ends.
    for (bool again = true; again;) {
        again = false;
        for (Object* c : o.children()) {
            if (c->destroyed()) continue;
            KillTree(*c);
            again = true;
        }
    }
    for (bool again = true; again;) {
        again = false;
        std::vector<Behaviour*> list;
        for (const auto& b : o.behaviours_) list.push_back(b.get());
        for (Behaviour* b : list) {
            if (!b->IsAlive()) continue;
            KillBehaviour(*b);
            again = true;
        }
    }
    o.EndLife();
    o.ForgetActive();
    Unnamed(o, o.name());
}

void Engine::DestroyImmediate(Object& object) {
    if (object.destroyed()) return;
    KillTree(object);
    // Out of the scene now; the memory lives on until the frame ends, so code still running
    // inside one of its behaviours stays safe.
    auto& list = object.parent_ ? object.parent_->children_ : roots_;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
    if (it != list.end()) {
        deadObjects_.push_back(std::move(*it));
        list.erase(it);
    }
}

void Engine::Destroy(Object& object) {
    endOfFrameDestroys_.push_back(Ref<Object>(object));
}

void Engine::Destroy(Object& object, double seconds) {
    delayedDestroys_.push_back({Ref<Object>(object), time_.time + seconds});
}

void Engine::DestroyBehaviour(Behaviour& behaviour) {
    if (!behaviour.IsAlive()) return;
    KillBehaviour(behaviour);
    Object& o = behaviour.gameObject();
    auto it = std::find_if(o.behaviours_.begin(), o.behaviours_.end(),
                           [&](const auto& p) { return p.get() == &behaviour; });
    if (it != o.behaviours_.end()) {
        deadBehaviours_.push_back(std::move(*it));
        o.behaviours_.erase(it);
    }
}

void Engine::RunDeferredDestroys() {
    // Most frames none is due: the list is tidied (the due, and those already gone, which
    // nothing reads) only on a frame that has work.
    bool due = false;
    for (auto& d : delayedDestroys_) {
        if (time_.time < d.dueAt) continue;
        due = true;
        if (d.object) endOfFrameDestroys_.push_back(d.object);
    }
    if (due) {
        std::erase_if(delayedDestroys_,
                      [&](const DelayedDestroy& d) { return !d.object || time_.time >= d.dueAt; });
    }
    auto list = std::move(endOfFrameDestroys_);
    endOfFrameDestroys_.clear();
    for (auto& ref : list) {
        if (Object* o = ref.get()) DestroyImmediate(*o);
    }
}

void Engine::CollectGarbage() {
    tasks_.Sweep();
    // Only what is freed here can leave the list pointing at freed memory; the dead that stay
    // (none, mostly) are skipped by every pass anyway until then.
    if (deadBehaviours_.empty() && deadObjects_.empty()) return;
    auto dead = [](Behaviour* b) { return !b->IsAlive(); };
    std::erase_if(behaviours_, dead);
    ++listEdits_;
    std::erase_if(updaters_, dead);
    std::erase_if(lateUpdaters_, dead);
    for (auto& [type, kind] : foundKinds_) {
        std::erase_if(kind.members, dead);
        std::erase_if(kind.found, dead);
    }
    deadBehaviours_.clear();
    deadObjects_.clear();
}

// ---- delayed calls ----

void Engine::Invoke(Behaviour& target, const std::string& name, double seconds,
                    std::function<void()> call) {
    delayedCalls_.push_back({Ref<Behaviour>(target), &target, name, time_.time + seconds,
                             time_.frameCount, std::move(call)});
}

void Engine::CancelInvoke(const Behaviour& target, const std::string& name) {
    std::erase_if(delayedCalls_,
                  [&](const DelayedCall& c) { return c.key == &target && c.name == name; });
}

bool Engine::IsInvoking(const Behaviour& target, const std::string& name) const {
    return std::any_of(delayedCalls_.begin(), delayedCalls_.end(),
                       [&](const DelayedCall& c) { return c.key == &target && c.name == name; });
}

void Engine::RunDelayedCalls() {
    // One due call at a time, the earliest first (ties in the order they were set): a call
    // may cancel others that are due too, so the next one is picked from what is left.
    for (;;) {
        auto next = delayedCalls_.end();
        for (auto it = delayedCalls_.begin(); it != delayedCalls_.end(); ++it) {
            if (it->setFrame >= time_.frameCount || time_.time < it->dueAt) continue;
            if (next == delayedCalls_.end() || it->dueAt < next->dueAt) next = it;
        }
        if (next == delayedCalls_.end()) return;
        DelayedCall c = std::move(*next);
        delayedCalls_.erase(next);
        if (Behaviour* target = c.target.get()) Guard("delayed call", c.name, target, c.call);
    }
}

void Engine::Post(std::function<void()> work) {
    completions_.Post(std::move(work));
}

void Engine::RunPosted() {
    completions_.RunDue([](std::function<void()>& work) { Guard("posted work", nullptr, work); });
}

// ---- the frame ----

void Engine::Step(float unscaledDelta) {
    time_.frameCount++;
    completions_.SetFrame(time_.frameCount);
    time_.unscaledDeltaTime = unscaledDelta;
    time_.unscaledTime += unscaledDelta;
    time_.deltaTime = unscaledDelta * time_.timeScale;
    time_.time += time_.deltaTime;
    tasks_.BeginFrame(time_.frameCount, time_.time);
    prefs_->BeginFrame();

    input_->DispatchQueued();
    RunCommands();
    RunPendingStarts();
    ForEachIn(updaters_, &Behaviour::updates_, &Behaviour::inUpdaters_, [](Behaviour& b) {
        if (b.started_) Guard("Update", &b, [&b] { b.Update(); });
    });
    tasks_.ResumeDue();
    RunDelayedCalls();
    RunPosted();
    tweens_->Advance(time_.deltaTime);
    RunPendingStarts();
    ForEachIn(lateUpdaters_, &Behaviour::lateUpdates_, &Behaviour::inLateUpdaters_,
              [](Behaviour& b) {
                  if (b.started_) Guard("LateUpdate", &b, [&b] { b.LateUpdate(); });
              });
    RunDeferredDestroys();
    if (buildDrawList_ || renderer_) {
        BuildDrawList();
        if (renderer_) renderer_->Present(*drawList_);
    }
    tasks_.ResumeEndOfFrame();
    // The store's timing follows the engine's clock, so a fixed step writes on fixed frames;
    // the wall clock spaces the writes of a run faster than real time.
    prefs_->Tick(Prefs::Clock::time_point(std::chrono::duration_cast<Prefs::Clock::duration>(
                     std::chrono::duration<double>(time_.unscaledTime))),
                 Now());
    CollectGarbage();
}

const DrawList& Engine::BuildDrawList() {
    BuildDrawListFrom(*this, *drawList_);
    return *drawList_;
}

void Engine::StepFrames(int frames, float delta) {
    for (int i = 0; i < frames; ++i) Step(delta);
}

void Engine::StepSeconds(double seconds, float delta) {
    double end = time_.unscaledTime + seconds - 1e-9;
    while (time_.unscaledTime < end) Step(delta);
}

void Engine::RunCommands() {
    std::vector<Command> due;
    due.swap(commands_);  // those sent meanwhile wait for the next frame
    for (Command c : due) {
        if (c == Command::ToggleFullScreen) {
            application_->SetFullScreen(!application_->fullScreen());
        } else if (!OfferCommand(*this, c) && unansweredCommand_) {
            unansweredCommand_(c);
        }
    }
}

void Engine::SendApplicationPause(bool paused) {
    ForEachLive([&](Behaviour& b) {
        Guard("OnApplicationPause", &b, [&] { b.OnApplicationPause(paused); });
    });
    if (paused) prefs_->Flush();
}

void Engine::SendApplicationFocus(bool focused) {
    ForEachLive([&](Behaviour& b) {
        Guard("OnApplicationFocus", &b, [&] { b.OnApplicationFocus(focused); });
    });
    if (!focused) prefs_->Flush();
}

void Engine::Quit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    ForEachLive(
        [](Behaviour& b) { Guard("OnApplicationQuit", &b, [&b] { b.OnApplicationQuit(); }); });
    prefs_->Save();
}

// ---- Behaviour members that need the engine ----

Behaviour::~Behaviour() = default;

Engine& Behaviour::engine() const {
    return object_->engine();
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && IsAlive() && object_->activeInHierarchy();
}

TaskHandle Behaviour::StartTask(Task task) {
    if (!isActiveAndEnabled()) {
        Log::Error("StartTask on an inactive behaviour of " + object_->name());
        return {};
    }
    return engine().tasks().Start(*this, std::move(task));
}

void Behaviour::StopAllTasks() {
    engine().tasks().StopAll(*this);
}

void Behaviour::Invoke(const std::string& name, double seconds, std::function<void()> call) {
    engine().Invoke(*this, name, seconds, std::move(call));
}

void Behaviour::CancelInvoke(const std::string& name) {
    engine().CancelInvoke(*this, name);
}

bool Behaviour::IsInvoking(const std::string& name) const {
    return object_->engine().IsInvoking(*this, name);
}

}  // namespace eng
