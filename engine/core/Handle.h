#pragma once
// Non-owning references to objects and components that read as empty once their target
// has been destroyed.
#include <memory>
#include <stdexcept>

namespace engine {

namespace detail {
// dynamic_cast<T*>(c) with the answer kept per component type (Object.h).
template <class T, class C>
T* CastComponent(C* c);
}  // namespace detail

// Shared by an object (or component) and every handle to it; cleared on destruction.
struct Liveness {
    bool alive = true;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target, std::shared_ptr<Liveness> token) : target_(target), token_(std::move(token)) {
        if (target_ == nullptr) token_.reset();
    }
    template <class U>
    Handle(const Handle<U>& other) : target_(other.RawUnchecked()), token_(other.Token()) {}

    T* get() const { return token_ && token_->alive ? target_ : nullptr; }
    T* operator->() const { return get(); }
    // The target; throws std::logic_error when it is gone (or the handle is empty), so a stale
    // reference fails loudly instead of reading freed memory.
    T& operator*() const {
        T* t = get();
        if (t == nullptr) throw std::logic_error("engine::Handle dereferenced after its target was destroyed");
        return *t;
    }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() {
        target_ = nullptr;
        token_.reset();
    }

    T* RawUnchecked() const { return target_; }
    const std::shared_ptr<Liveness>& Token() const { return token_; }

private:
    T* target_ = nullptr;
    std::shared_ptr<Liveness> token_;
};

// A non-owning reference to a component seen through one of its interfaces (a class it derives
// from besides the component type), for code that must not include the component's own header.
// Reads as empty once the component is destroyed, or when it does not have that interface.
template <class I>
class LinkRef {
public:
    LinkRef() = default;
    // `component` is any component (anything with liveness()); empty when it lacks I.
    template <class C>
    explicit LinkRef(C* component) {
        if (I* view = detail::CastComponent<I>(component)) {
            token_ = component->liveness();
            view_ = view;
        }
    }
    I* get() const { return token_ && token_->alive ? view_ : nullptr; }
    I* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        token_.reset();
        view_ = nullptr;
    }

private:
    std::shared_ptr<Liveness> token_;
    I* view_ = nullptr;
};

}  // namespace engine
