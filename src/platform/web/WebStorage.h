#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/DurableStorage.h"

namespace web {

// One store's text in the browser's localStorage, under one key ("blockpuzzle/prefs.json"):
// one key, one write, so a closed tab never leaves half a value. A full quota (or storage the
// browser refuses) fails the write with its reason, which the store logs and tries again.
class LocalStorageValue : public eng::DurableStorage {
  public:
    static constexpr const char* kPrefix = "blockpuzzle/";
    static constexpr std::size_t kMaxBytes = 4 << 20;  // as a file: more is damage, not data

    explicit LocalStorageValue(const std::string& name) : key_(kPrefix + name) {}
    static std::unique_ptr<eng::DurableStorage> Named(const std::string& name) {
        return std::make_unique<LocalStorageValue>(name);
    }

    std::string name() const override { return "localStorage[" + key_ + "]"; }
    bool Check(const std::string& sample, std::string& why) override;
    ReadResult Read() override;
    bool Write(const std::string& contents, std::string& why) override;
    std::optional<std::string> MoveAside(std::string& why) override;

  private:
    std::string key_;
};

}  // namespace web
