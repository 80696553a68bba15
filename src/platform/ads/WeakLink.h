#pragma once
#include <memory>
#include <type_traits>

#include "platform/Handle.h"

namespace eng::ads {

// A non-owning link to an interface implemented by a scene behaviour (a listener, a
// backend). It reads as empty once the behaviour is destroyed, so an ad network's late
// callback never reaches a destroyed object.
template <class T>
class WeakLink {
  public:
    WeakLink() = default;
    template <class U>
    requires(std::is_base_of_v<T, U>&& std::is_base_of_v<Tracked, U>) WeakLink(U& target)
        : ptr_(&target), alive_(static_cast<const Tracked&>(target).Watch()) {}

    T* get() const { return alive_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> alive_;
};

}  // namespace eng::ads
