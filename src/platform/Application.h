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
    // Full screen, where the platform has one (a desktop window, a browser page).
    virtual bool fullScreen() const { return false; }
    virtual void SetFullScreen(bool /*on*/) {}
};

// Only web and mail addresses, with no control characters, are ever opened.
bool IsOpenableUrl(const std::string& url);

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
    bool fullScreen() const override { return fullScreen_; }
    void SetFullScreen(bool on) override {
        fullScreen_ = on;
        Log::Info(on ? "Full screen" : "Windowed");
    }

  private:
    std::string identifier_ = "com.blockpuzzle.game";
    bool fullScreen_ = false;
};

}  // namespace eng
