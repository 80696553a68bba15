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

// A stored number as the store's type, or nothing when it does not fit that type.
std::optional<Prefs::Value> IntOf(const json& v) {
    if (!v.is_number_integer()) return std::nullopt;
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(u);
    }
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(i);
}

std::optional<Prefs::Value> FloatOf(const json& v) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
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
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    std::map<std::string, Value> out;
    for (auto& [key, entry] : doc.items()) {
        if (!entry.is_object() || entry.size() != 1) return std::nullopt;
        auto only = entry.begin();
        const std::string& type = only.key();
        const json& v = only.value();
        std::optional<Value> value;
        if (type == "int" && v.is_number_integer()) {
            value = IntOf(v);
        } else if (type == "float" && v.is_number()) {
            value = FloatOf(v);
        } else if (type == "text" && v.is_string()) {
            value = v.get<std::string>();
        } else {
            return std::nullopt;
        }
        if (value) {
            out[key] = std::move(*value);
        } else if (dropped) {
            dropped->push_back(key);
        }
    }
    return out;
}

std::string Prefs::Serialize() const {
    json doc = json::object();
    for (const auto& [key, value] : values_) {
        if (auto* i = std::get_if<int>(&value)) {
            doc[key] = {{"int", *i}};
        } else if (auto* f = std::get_if<float>(&value)) {
            doc[key] = {{"float", std::isfinite(*f) ? static_cast<double>(*f) : 0.0}};
        } else {
            doc[key] = {{"text", std::get<std::string>(value)}};
        }
    }
    // A text that is not UTF-8 must not stop the write.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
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

void Prefs::Load() {
    values_.clear();
    DurableStorage::ReadResult read = storage_->Read();
    switch (read.status) {
        case DurableStorage::Status::Missing:
            return;
        case DurableStorage::Status::Damaged:
            MoveAside(read.why);
            return;
        case DurableStorage::Status::Read:
            break;
    }
    std::vector<std::string> dropped;
    if (auto parsed = Parse(read.text, &dropped)) {
        values_ = std::move(*parsed);
        for (const auto& key : dropped) {
            Log::Warning("Preferences: the stored \"" + key +
                         "\" does not fit its type; using its default");
        }
    } else {
        MoveAside("is damaged");
    }
}

bool Prefs::Open(const fs::path& dir) {
    return Open(std::make_unique<DurableFile>(dir / "prefs.json"));
}

bool Prefs::Open(std::unique_ptr<DurableStorage> storage) {
    storage_ = std::move(storage);
    Load();
    change_ = postedChange_ = savedChange_ = 0;
    std::string why;
    const bool usable = storage_->Check(Serialize(), why);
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
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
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
    if (it != values_.end() && it->second == value) return;
    values_[key] = std::move(value);
    MarkChanged();
}

void Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key)) MarkChanged();
}

void Prefs::DeleteAll() {
    values_.clear();
    MarkChanged();
}

void Prefs::MarkChanged() {
    ++change_;
}

// ---- writing ----

bool Prefs::WriteInFlight() {
    if (completions_) return heardBack_ < handedOver_;  // decided on the main thread
    std::lock_guard lock(mutex_);
    return done_ < posted_;
}

void Prefs::Tick(Clock::time_point now) {
    lastTick_ = now;
    ticked_ = true;
    if (!completions_) TakeOutcomes(now);
    if (postedChange_ == change_) return;
    if (!changedSince_) changedSince_ = now;  // the clock is the caller's (the engine's)
    if (now - *changedSince_ < kWriteDelay || now < retryAt_ || WriteInFlight()) return;
    PostSnapshot();
}

void Prefs::Flush() {
    if (postedChange_ != change_) PostSnapshot();
}

void Prefs::PostSnapshot() {
    postedChange_ = change_;
    changedSince_.reset();
    if (!storage_) {  // a store that was never opened lives in memory only
        savedChange_ = change_;
        return;
    }
    Snapshot snapshot{change_, Serialize(), {}, 0, {}};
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
    if (unsaved()) PostSnapshot();
    if (!storage_) return true;
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = posted_;
        written_.wait(lock, [&] { return done_ >= target; });
    }
    TakeOutcomes(ticked_ ? lastTick_ : Clock::now());
    return !unsaved();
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
