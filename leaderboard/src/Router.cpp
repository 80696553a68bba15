/*
 * Finds the route of a request by comparing its path, part by part, with the registered patterns.
 * Add and Find cut their text with the same Split, so pattern and path are compared as two lists
 * of equal length. Find returns the first full match; failing that, it gathers the methods whose
 * patterns fit the path. Captured parts are views, so the path must outlive the Match.
 */
#include "Router.h"

#include <algorithm>

namespace lb {

namespace {

// "/a/" gives "a" and "", so a trailing slash makes a different path. A text without a leading '/'
// gives no parts.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> segments;
    if (path.empty() || path.front() != '/') return segments;
    path.remove_prefix(1);
    for (;;) {
        size_t slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

}  // namespace

void Router::Add(std::string method, std::string_view pattern, int route) {
    Route r{std::move(method), {}, route};
    for (std::string_view s : Split(pattern)) r.segments.emplace_back(s);
    routes_.push_back(std::move(r));
}

bool Router::Matches(const Route& r, std::string_view path, std::vector<std::string_view>* parts) {
    std::vector<std::string_view> segments = Split(path);
    if (segments.size() != r.segments.size()) return false;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (r.segments[i] == "{}") {
            if (segments[i].empty()) return false;
            if (parts) parts->push_back(segments[i]);
        } else if (segments[i] != r.segments[i]) {
            return false;
        }
    }
    return true;
}

Router::Match Router::Find(std::string_view method, std::string_view path) const {
    Match match;
    std::vector<std::string> allowed;
    for (const Route& r : routes_) {
        if (r.method == method) {
            // A new list for each route, since Matches may have pushed parts before it fails.
            std::vector<std::string_view> parts;
            if (Matches(r, path, &parts)) {
                match.route = r.route;
                match.parts = std::move(parts);
                return match;
            }
        } else if (Matches(r, path, nullptr) &&
                   std::find(allowed.begin(), allowed.end(), r.method) == allowed.end()) {
            allowed.push_back(r.method);
        }
    }
    for (const std::string& m : allowed) {
        match.allowed += (match.allowed.empty() ? "" : ", ") + m;
    }
    return match;
}

}  // namespace lb
