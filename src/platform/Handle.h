#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

namespace eng {

// A lookup found nothing where something was needed. Thrown instead of dereferencing
// nothing: the engine's boundary around game code logs it as that call's failure.
class NotFound : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// A type's name as written in the code ("GMatrix", "eng::Image").
std::string ReadableTypeName(const std::type_info& type);
[[noreturn]] void ThrowEmptyReference(const std::type_info& type);
[[noreturn]] void ThrowNotFound(std::string_view what);

// What a lookup returned, when it found something; otherwise a NotFound naming `what`.
template <class T>
T& Found(T* found, std::string_view what) {
    if (!found) ThrowNotFound(what);
    return *found;
}

// Anything a weak handle can point at. The token dies with the target's destruction (or
// earlier, when the engine marks it destroyed), so handles read empty from that moment on.
class Tracked {
  public:
    Tracked() = default;
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() = default;

    std::weak_ptr<void> Watch() const { return token_; }
    bool IsAlive() const { return token_ != nullptr; }

  protected:
    void EndLife() { token_.reset(); }

  private:
    std::shared_ptr<void> token_ = std::make_shared<char>(0);
};

// A weak reference to a scene object or a behaviour. It never owns; it reads as empty once
// its target is destroyed, so no holder is ever left with a dangling pointer.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target) alive_ = static_cast<const Tracked*>(target)->Watch();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return alive_.expired() ? nullptr : ptr_; }
    // Reaching through an empty handle is a NotFound failure, never a wild pointer.
    T* operator->() const { return &**this; }
    T& operator*() const {
        T* target = get();
        if (!target) ThrowEmptyReference(typeid(T));
        return *target;
    }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { *this = Ref(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> alive_;
};

}  // namespace eng
