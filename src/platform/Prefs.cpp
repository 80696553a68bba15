#include "platform/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
    fs::path aside = file_;
    aside += std::string(".damaged-") + stamp;
    for (int n = 1; fs::exists(aside); ++n) {
        aside = file_;
        aside += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (ec) {
        Log::Warning("Preferences file " + file_.string() + " " + why +
                     "; it could not be moved aside (" + ec.message() +
                     "); starting from defaults");
    } else {
        Log::Warning("Preferences file " + file_.string() + " " + why + "; kept as " +
                     aside.string() + "; starting from defaults");
    }
}

bool Prefs::Open(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        Log::Warning("Cannot use data directory " + dir.string() + ": " + ec.message());
        return false;
    }
    dir_ = dir;
    file_ = dir / "prefs.json";
    fs::remove(fs::path(file_).concat(".tmp"), ec);  // a write cut short by a kill
    values_.clear();
    if (fs::exists(file_)) {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in.good() && !in.eof()) {
            MoveAside("is unreadable");
        } else if (auto parsed = Parse(text.str())) {
            values_ = std::move(*parsed);
        } else {
            MoveAside("is damaged");
        }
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
    fs::path tmp = fs::path(file_).concat(".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReportWriteError("Cannot write preferences to " + tmp.string());
        return;
    }
    const char* p = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        ReportWriteError("Cannot write preferences to " + file_.string());
        return;
    }
    int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace eng
