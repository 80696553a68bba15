#pragma once
#include <string>

#include "platform/Application.h"

namespace web {

// The application around the game in a browser. Addresses open in a new tab, with no way
// back to this page (noopener); only web and mail addresses are opened. Full screen is
// the page's (the Fullscreen API).
class WebApplication : public eng::Application {
  public:
    explicit WebApplication(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string platform() const override { return "WebGL"; }
    std::string identifier() const override { return identifier_; }
    void OpenURL(const std::string& url) override;
    bool fullScreen() const override;
    void SetFullScreen(bool on) override;

  private:
    std::string identifier_;
};

}  // namespace web
