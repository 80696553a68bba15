#include "platform/Prefs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/DurableFile.h"
#include "platform/Log.h"
#include "platform/Threads.h"

namespace eng {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A key as a log line names it: quoted, escaped, and short.
std::string KeyForLog(const std::string& key) {
    constexpr std::size_t kLongest = 60;
    std::string shown =
        json(key.substr(0, kLongest)).dump(-1, ' ', false, json::error_handler_t::replace);
    return key.size() > kLongest ? shown + "..." : shown;
}

}  // namespace

Prefs::Prefs() = default;

Prefs::~Prefs() {
    alive_.reset();  // outcomes still on their way find no store
    if (!writer_.joinable() && unsaved()) PostSnapshot();  // written inline
    if (writer_.joinable()) {
        if (unsaved()) PostSnapshot();
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
}

std::optional<std::map<std::string, Prefs::Value>> Prefs::Parse(const std::string& text,
                                                                std::vector<std::string>* dropped) {
    std::optional<PrefsText> read = PrefsText::Read(text);
    if (!read) return std::nullopt;
    if (dropped) {
        for (const PrefsText::Unreadable& u : read->unreadable) dropped->push_back(u.key);
    }
    return std::move(read->values);
}

std::string Prefs::Serialize() const {
    std::size_t size = 4;
    for (const auto& [key, entry] : values_) size += entry.Member(key).size() + 4;
    std::string out;
    out.reserve(size);
    out += '{';
    const char* separator = "\n  ";
    for (const auto& [key, entry] : values_) {
        out += separator;
        out += entry.member;  // made just above
        separator = ",\n  ";
    }
    out += "\n}\n";
    return out;
}

// The store as it stood when the frame began: this frame's changes taken back.
std::string Prefs::SerializeFrameStart() const {
    if (frameStart_.empty()) return Serialize();
    Prefs then;
    for (const auto& [key, entry] : values_) {
        if (!frameStart_.count(key)) then.values_.emplace(key, entry);
    }
    for (const auto& [key, entry] : frameStart_) {
        if (entry) then.values_.emplace(key, *entry);
    }
    return then.Serialize();
}

const std::string& Prefs::Entry::Member(const std::string& key) const {
    if (member.empty()) member = PrefsText::Member(key, value);
    return member;
}

bool Prefs::HoldsText(const std::string& key) const {
    return Find<std::string>(key) != nullptr;
}

std::string Prefs::StoredForm(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second.Member(key);
}

void Prefs::MoveAside(const std::string& why) {
    std::string error;
    const std::string what = "Preferences file " + storage_->name() + " " + why;
    if (auto aside = storage_->MoveAside(error)) {
        Log::Warning(what + "; kept as " + *aside + "; starting from defaults");
    } else {
        Log::Warning(what + "; it could not be moved aside (" + error +
                     "); starting from defaults");
    }
}

bool Prefs::Load() {
    ++edits_;
    values_.clear();
    DurableStorage::ReadResult read = storage_->Read();
    switch (read.status) {
        case DurableStorage::Status::Missing:
            return false;
        case DurableStorage::Status::Damaged:
            MoveAside(read.why);
            return false;
        case DurableStorage::Status::Read:
            break;
    }
    std::optional<PrefsText> parsed = PrefsText::Read(read.text);
    if (!parsed) {
        MoveAside("is damaged");
        return false;
    }
    for (auto& [key, value] : parsed->values) {
        values_.emplace(key, Entry{std::move(value), {}});
    }
    if (parsed->unreadable.empty()) return false;
    for (const PrefsText::Unreadable& u : parsed->unreadable) {
        const std::string what = u.key.empty() && u.why.find("text follows") == 0
                                     ? std::string("Preferences: ") + u.why
                                     : "Preferences: the stored " + KeyForLog(u.key) + " " + u.why;
        Log::Warning(what + "; set aside, using its default");
    }
    std::string error;
    const std::string what = "Preferences file " + storage_->name() + " has " +
                             std::to_string(parsed->unreadable.size()) +
                             " member(s) that cannot be read";
    if (auto aside = storage_->MoveAside(error)) {
        Log::Warning(what + "; kept whole as " + *aside + "; the other " +
                     std::to_string(values_.size()) + " are kept");
        return true;
    }
    Log::Warning(what + "; it could not be kept aside (" + error + "); the other " +
                 std::to_string(values_.size()) + " are kept");
    return true;
}

bool Prefs::Open(const fs::path& dir) {
    return Open(std::make_unique<DurableFile>(dir / "prefs.json"));
}

bool Prefs::Open(std::unique_ptr<DurableStorage> storage) {
    storage_ = std::move(storage);
    const bool rewrite = Load();
    change_ = postedChange_ = savedChange_ = 0;
    std::string why;
    // What was read is written back whole at once, so a kill now cannot lose it.
    const bool usable =
        rewrite ? storage_->Write(Serialize(), why) : storage_->Check(Serialize(), why);
    if (!usable) {
        lastError_ = loggedError_ = why;
        Log::Warning("Preferences cannot be saved to " + storage_->name() + " (" + why +
                     "); the game goes on without saving");
    }
    if (kBackgroundThreads && !writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
    return usable;
}

template <class T>
const T* Prefs::Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second.value);
}

int Prefs::GetInt(const std::string& key, int fallback) const {
    const int* i = Find<int>(key);
    return i ? *i : fallback;
}

float Prefs::GetFloat(const std::string& key, float fallback) const {
    const float* f = Find<float>(key);
    return f ? *f : fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
    const std::string* s = Find<std::string>(key);
    return s ? *s : fallback;
}

void Prefs::LogOutOfRange(const std::string& key, const std::string& value,
                          const std::string& fallback) {
    Log::Warning("Preferences: the stored \"" + key + "\" " + value +
                 " is outside its range; using " + fallback);
}

int Prefs::GetInt(const std::string& key, int fallback, int min, int max) const {
    const int* i = Find<int>(key);
    if (!i) return fallback;
    if (*i < min || *i > max) {
        LogOutOfRange(key, std::to_string(*i), std::to_string(fallback));
        return fallback;
    }
    return *i;
}

float Prefs::GetFloat(const std::string& key, float fallback, float min, float max) const {
    const float* f = Find<float>(key);
    if (!f) return fallback;
    if (!(*f >= min && *f <= max)) {  // NaN is outside every range
        LogOutOfRange(key, std::to_string(*f), std::to_string(fallback));
        return fallback;
    }
    return *f;
}

void Prefs::Set(const std::string& key, Value value) {
    // The HUD sets some keys every frame: an unchanged value must not rewrite the file.
    auto it = values_.find(key);
    if (it != values_.end() && it->second.value == value) return;
    // As Remember does, with the value already found (a counting score changes keys each frame).
    if (inFrame_) {
        auto [kept, fresh] = frameStart_.try_emplace(key);
        if (fresh && it != values_.end()) kept->second = it->second;
    }
    if (it != values_.end()) {
        it->second = Entry{std::move(value), {}};
    } else {
        values_.emplace(key, Entry{std::move(value), {}});
    }
    MarkChanged();
}

void Prefs::DeleteKey(const std::string& key) {
    if (!values_.count(key)) return;
    Remember(key);
    values_.erase(key);
    MarkChanged();
}

void Prefs::DeleteAll() {
    for (const auto& [key, entry] : values_) Remember(key);
    values_.clear();
    MarkChanged();
}

void Prefs::MarkChanged() {
    ++change_;
    ++edits_;
}

void Prefs::BeginFrame() {
    inFrame_ = true;
    frameStartChange_ = change_;
    frameStart_.clear();
}

void Prefs::Remember(const std::string& key) {
    if (!inFrame_) return;
    auto [kept, fresh] = frameStart_.try_emplace(key);
    if (!fresh) return;
    if (auto it = values_.find(key); it != values_.end()) kept->second = it->second;
}

// ---- writing ----

bool Prefs::WriteInFlight() {
    if (completions_) return heardBack_ < handedOver_;  // decided on the main thread
    std::lock_guard lock(mutex_);
    return done_ < posted_;
}

void Prefs::Tick(Clock::time_point now, Clock::time_point wall) {
    inFrame_ = false;  // the frame is whole: snapshots take all of it from here on
    frameStart_.clear();
    lastTick_ = now;
    ticked_ = true;
    if (!completions_) TakeOutcomes(now);
    if (postedChange_ == change_) {
        flushAtFrameEnd_ = false;
        return;
    }
    if (flushAtFrameEnd_) {  // asked for during the frame: the whole frame goes now
        flushAtFrameEnd_ = false;
        PostSnapshot();
        return;
    }
    if (!changedSince_) changedSince_ = now;  // the clock is the caller's (the engine's)
    if (now - *changedSince_ < kWriteDelay || now < retryAt_ || WriteInFlight()) return;
    if (lastPostWall_ && wall >= *lastPostWall_ && wall - *lastPostWall_ < kWriteDelay) return;
    lastPostWall_ = wall;
    PostSnapshot();
}

void Prefs::Flush() {
    if (inFrame_) {
        flushAtFrameEnd_ = true;  // one write, of the whole frame, as it ends
        return;
    }
    if (postedChange_ != change_) PostSnapshot();
}

void Prefs::PostSnapshot() {
    // In the middle of a frame only what stood when it began is whole.
    const std::uint64_t change = inFrame_ ? frameStartChange_ : change_;
    postedChange_ = change;
    changedSince_.reset();
    if (!storage_) {  // a store that was never opened lives in memory only
        savedChange_ = change;
        return;
    }
    Snapshot snapshot{change, inFrame_ ? SerializeFrameStart() : Serialize(), {}, 0, {}};
    if (!writer_.joinable()) {  // no threads: written at once, on this thread
        WriteOutcome outcome{snapshot.change, false, {}};
        outcome.ok = storage_->Write(snapshot.contents, outcome.why);
        {
            std::lock_guard lock(mutex_);
            outcomes_.push_back(std::move(outcome));
            done_ = ++posted_;
        }
        TakeOutcomes(ticked_ ? lastTick_ : Clock::now());
        return;
    }
    if (completions_) {
        snapshot.ticket = completions_->Begin();
        snapshot.handover = ++handedOver_;
        snapshot.owner = alive_;
    }
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(snapshot);  // one not taken yet is replaced: its ticket just ends
        ++posted_;
    }
    wake_.notify_all();
}

bool Prefs::Save() {
    // In the middle of a frame, what stood when it began; the frame's own changes follow it.
    const std::uint64_t target = inFrame_ ? frameStartChange_ : change_;
    if (inFrame_) flushAtFrameEnd_ = true;  // the frame's own changes follow as it ends
    if (savedChange_ < target) PostSnapshot();
    if (!storage_) return true;
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = posted_;
        written_.wait(lock, [&] { return done_ >= target; });
    }
    TakeOutcomes(ticked_ ? lastTick_ : Clock::now());
    return savedChange_ >= target;
}

Prefs::Progress Prefs::progress() {
    std::lock_guard lock(mutex_);
    return {posted_, done_};
}

void Prefs::TakeOutcomes(Clock::time_point now) {
    std::vector<WriteOutcome> outcomes;
    {
        std::lock_guard lock(mutex_);
        outcomes.swap(outcomes_);
    }
    for (const WriteOutcome& o : outcomes) {
        if (o.ok) {
            savedChange_ = std::max(savedChange_, o.change);
            if (!loggedError_.empty()) Log::Info("Preferences written to " + storage_->name());
            lastError_.clear();
            loggedError_.clear();
            retryDelay_ = std::chrono::milliseconds{0};
            retryAt_ = {};
        } else {
            NoteFailure(o.why, now);
        }
    }
}

// The log is the main thread's, and a disk that stays full would otherwise fill it: each
// kind of failure is said once, until a write succeeds again.
void Prefs::NoteFailure(const std::string& why, Clock::time_point now) {
    lastError_ = why;
    if (why != loggedError_) {
        Log::Warning("Cannot write preferences: " + why + "; trying again later");
        loggedError_ = why;
    }
    retryDelay_ = std::clamp(retryDelay_ * 2, kFirstRetryDelay, kLongestRetryDelay);
    retryAt_ = now + retryDelay_;
    postedChange_ = savedChange_;  // to be handed over again once the delay is over
}

void Prefs::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || pending_.has_value(); });
        if (pending_) {
            Snapshot snapshot = std::move(*pending_);
            pending_.reset();
            const std::uint64_t generation = posted_;
            lock.unlock();
            WriteOutcome outcome{snapshot.change, false, {}};
            outcome.ok = storage_->Write(snapshot.contents, outcome.why);
            lock.lock();
            outcomes_.push_back(std::move(outcome));
            done_ = generation;
            written_.notify_all();
            lock.unlock();
            // On the main thread, on the frame the ticket is due: the outcome is taken then.
            snapshot.ticket.Post([alive = std::move(snapshot.owner), handover = snapshot.handover] {
                auto self = alive.lock();
                if (!self) return;
                Prefs& prefs = **self;
                prefs.heardBack_ = std::max(prefs.heardBack_, handover);
                prefs.TakeOutcomes(prefs.lastTick_);
            });
            snapshot.ticket.Finish();
            lock.lock();
            continue;
        }
        if (stop_) return;
    }
}

}  // namespace eng
