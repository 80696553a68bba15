#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace eng {

// A list of callbacks without arguments; subscribers keep the id to unsubscribe.
class Event {
  public:
    int Add(std::function<void()> callback) {
        listeners_.emplace_back(++lastId_, std::move(callback));
        return lastId_;
    }
    void Remove(int id) {
        std::erase_if(listeners_, [&](const auto& l) { return l.first == id; });
    }
    void Clear() { listeners_.clear(); }
    bool empty() const { return listeners_.empty(); }
    void Raise() const {
        auto copy = listeners_;  // a callback may subscribe or unsubscribe
        for (auto& l : copy) l.second();
    }

  private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int lastId_ = 0;
};

}  // namespace eng
