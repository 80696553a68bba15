#include "platform/Prefs.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/DurableFile.h"
#include "platform/Log.h"

namespace eng {

namespace fs = std::filesystem;
using nlohmann::json;

Prefs::Prefs() = default;

Prefs::~Prefs() {
    if (writer_.joinable()) {
        if (dirty_) PostSnapshot();
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
}

std::optional<std::map<std::string, Prefs::Value>> Prefs::Parse(const std::string& text) {
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    std::map<std::string, Value> out;
    for (auto& [key, entry] : doc.items()) {
        if (!entry.is_object() || entry.size() != 1) return std::nullopt;
        auto only = entry.begin();
        const std::string& type = only.key();
        const json& v = only.value();
        if (type == "int" && v.is_number_integer()) {
            out[key] = static_cast<int>(v.get<long long>());
        } else if (type == "float" && v.is_number()) {
            out[key] = v.get<float>();
        } else if (type == "text" && v.is_string()) {
            out[key] = v.get<std::string>();
        } else {
            return std::nullopt;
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
    return doc.dump(2) + "\n";
}

void Prefs::MoveAside(const std::string& why) {
    std::string error;
    if (auto aside = durable::MoveAside(file_, error)) {
        Log::Warning("Preferences file " + file_.string() + " " + why + "; kept as " +
                     aside->string() + "; starting from defaults");
    } else {
        Log::Warning("Preferences file " + file_.string() + " " + why +
                     "; it could not be moved aside (" + error + "); starting from defaults");
    }
}

bool Prefs::Open(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Warning("Cannot use data directory " + dir.string() + ": " + ec.message());
        return false;
    }
    file_ = dir / "prefs.json";
    values_.clear();
    std::string text;
    switch (durable::ReadWhole(file_, text)) {
        case durable::ReadResult::Missing:
            break;
        case durable::ReadResult::Unreadable:
            MoveAside("is unreadable");
            break;
        case durable::ReadResult::Read:
            if (auto parsed = Parse(text)) {
                values_ = std::move(*parsed);
            } else {
                MoveAside("is damaged");
            }
            break;
    }
    if (!writer_.joinable()) writer_ = std::thread([this] { WriterLoop(); });
    return true;
}

int Prefs::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

float Prefs::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return fallback;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

void Prefs::Set(const std::string& key, Value value) {
    // The HUD sets some keys every frame: an unchanged value must not rewrite the file.
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = std::move(value);
    MarkDirty();
}

void Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key)) MarkDirty();
}

void Prefs::DeleteAll() {
    values_.clear();
    MarkDirty();
}

void Prefs::MarkDirty() {
    if (!dirty_) dirtySince_ = Clock::now();
    dirty_ = true;
}

void Prefs::Tick(Clock::time_point now) {
    if (dirty_ && now - dirtySince_ >= kWriteDelay) PostSnapshot();
    LogWriteErrors();
}

void Prefs::ReportWriteError(std::string text) {
    std::lock_guard lock(mutex_);
    writeErrors_.push_back(std::move(text));
}

void Prefs::LogWriteErrors() {
    std::vector<std::string> errors;
    {
        std::lock_guard lock(mutex_);
        errors.swap(writeErrors_);
    }
    for (const auto& e : errors) Log::Warning(e);  // the log belongs to the main thread
}

void Prefs::Flush() {
    if (dirty_) PostSnapshot();
}

void Prefs::PostSnapshot() {
    dirty_ = false;
    if (file_.empty()) return;
    std::string snapshot = Serialize();
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(snapshot);
        ++posted_;
    }
    wake_.notify_all();
}

void Prefs::Save() {
    PostSnapshot();
    if (file_.empty()) return;
    {
        std::unique_lock lock(mutex_);
        std::uint64_t target = posted_;
        written_.wait(lock, [&] { return done_ >= target; });
    }
    LogWriteErrors();
}

void Prefs::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || pending_.has_value(); });
        if (pending_) {
            std::string contents = std::move(*pending_);
            pending_.reset();
            std::uint64_t generation = posted_;
            lock.unlock();
            WriteFile(contents);
            lock.lock();
            done_ = generation;
            written_.notify_all();
            continue;
        }
        if (stop_) return;
    }
}

void Prefs::WriteFile(const std::string& contents) {
    fs::path failed;
    if (!durable::WriteAtomically(file_, contents, failed)) {
        ReportWriteError("Cannot write preferences to " + failed.string());
    }
}

}  // namespace eng
