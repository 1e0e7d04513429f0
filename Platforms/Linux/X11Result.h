#pragma once

#include <utility>
#include <variant>

namespace sashwright {

// Why a read about another client's window gave no value.
enum class X11Error {
    gone,    // the window no longer exists (BadWindow)
    missing, // the property is absent or has an unexpected type or format
    failed,  // the request failed otherwise (connection lost, protocol error)
};

// A value read from the X server, or the reason there is none.
template <typename T>
class X11Result {
public:
    X11Result(T value) : storage_(std::move(value)) {}
    X11Result(X11Error error) : storage_(error) {}

    bool ok() const { return std::holds_alternative<T>(storage_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(storage_); }
    T& value() & { return std::get<T>(storage_); }
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    // Only meaningful when !ok().
    X11Error error() const { return ok() ? X11Error::failed : std::get<X11Error>(storage_); }

private:
    std::variant<T, X11Error> storage_;
};

} // namespace sashwright
