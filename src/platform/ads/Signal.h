#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace eng::ads {

// An ad event with arguments: handlers are attached and raised in attaching order. A handler
// may attach or detach others while the event is raised; those changes apply next time.
template <class... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;

    int Add(Handler handler) {
        handlers_.emplace_back(++lastId_, std::move(handler));
        return lastId_;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [&](const auto& h) { return h.first == id; });
    }
    void Clear() { handlers_.clear(); }
    int count() const { return static_cast<int>(handlers_.size()); }
    void Raise(Args... args) const {
        auto copy = handlers_;
        for (auto& h : copy) h.second(args...);
    }

  private:
    std::vector<std::pair<int, Handler>> handlers_;
    int lastId_ = 0;
};

}  // namespace eng::ads
