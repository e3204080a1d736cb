#pragma once
// Non-owning references to objects and components that read as empty once their target
// has been destroyed.
#include <memory>

namespace engine {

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
    T& operator*() const { return *get(); }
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

}  // namespace engine
