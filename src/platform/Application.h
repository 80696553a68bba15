#pragma once
#include <string>
#include <vector>

#include "platform/Log.h"

namespace eng {

// What the game may ask of the application around it.
class Application {
  public:
    virtual ~Application() = default;
    virtual std::string platform() const = 0;    // "Linux", "WebGL", "Android", ...
    virtual std::string identifier() const = 0;  // the application identifier
    // Opens a web address in the user's browser; never through a shell.
    virtual void OpenURL(const std::string& url) = 0;
};

// Headless: addresses are logged, not opened.
class HeadlessApplication : public Application {
  public:
    std::string platform() const override { return "Headless"; }
    std::string identifier() const override { return identifier_; }
    void set_identifier(std::string id) { identifier_ = std::move(id); }
    void OpenURL(const std::string& url) override {
        opened.push_back(url);
        Log::Info("OpenURL " + url);
    }
    std::vector<std::string> opened;

  private:
    std::string identifier_ = "com.blockpuzzle.game";
};

}  // namespace eng
