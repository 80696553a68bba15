#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lb {

// Routes by method and path pattern. A pattern is '/'-separated: literal parts, and "{}"
// for a part that is captured (any non-empty text without '/'). Routes are tried in the
// order added; a path that some route's pattern matches but not with this method is a 405
// with the methods it has.
class Router {
  public:
    struct Match {
        int route = -1;                       // the index given to Add, -1: none
        std::vector<std::string_view> parts;  // the captured parts, in order (views of the path)
        std::string allowed;  // with route -1: "GET, PUT" when the path exists; empty: 404
    };

    void Add(std::string method, std::string_view pattern, int route);
    Match Find(std::string_view method, std::string_view path) const;

  private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;  // "{}" captures
        int route;
    };
    static bool Matches(const Route& r, std::string_view path,
                        std::vector<std::string_view>* parts);

    std::vector<Route> routes_;
};

}  // namespace lb
