#include "platform/Application.h"

#include <algorithm>
#include <cctype>

namespace eng {

bool IsOpenableUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool control =
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (control) return false;
    return lower.starts_with("https://") || lower.starts_with("http://") ||
           lower.starts_with("mailto:");
}

}  // namespace eng
