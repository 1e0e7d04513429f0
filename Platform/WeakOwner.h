#pragma once

#include <memory>

namespace sashwright {

template <typename T>
class OwnerToken;

// What a callback holds instead of its owner: the owner while it lives, nothing once it is
// gone (or has said it is going), so a late callback does nothing or answers a neutral value.
template <typename T>
class WeakOwner {
public:
    WeakOwner() = default;

    T* get() const {
        const auto token = token_.lock();
        return token ? *token : nullptr;
    }
    bool expired() const { return token_.expired(); }

private:
    friend class OwnerToken<T>;
    explicit WeakOwner(std::weak_ptr<T*> token) : token_(std::move(token)) {}

    std::weak_ptr<T*> token_;
};

// Kept by an object that hands out callbacks; each callback holds a `weak()` copy. Not
// copyable: the token belongs to one object at one address.
template <typename T>
class OwnerToken {
public:
    explicit OwnerToken(T* owner) : token_(std::make_shared<T*>(owner)) {}
    OwnerToken(const OwnerToken&) = delete;
    OwnerToken& operator=(const OwnerToken&) = delete;

    WeakOwner<T> weak() const { return WeakOwner<T>(token_); }
    // Every weak copy answers nothing from now on: for a destructor whose parts must not be
    // reached while they go.
    void release() { token_.reset(); }

private:
    std::shared_ptr<T*> token_;
};

} // namespace sashwright
