#pragma once

#include <utility>
#include <variant>

namespace sashwright {

// A value, or the error that took its place. Nothing throws: reading the value of a result
// that holds an error is a programming error, so callers test first (`if (result)`).
template <typename T, typename E>
class Result {
public:
    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {} // NOLINT: values convert
    Result(E error) : storage_(std::in_place_index<1>, std::move(error)) {} // NOLINT: so do errors

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(storage_); }
    T& value() & { return std::get<0>(storage_); }
    T&& value() && { return std::get<0>(std::move(storage_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }
    T value_or(T fallback) && { return ok() ? std::move(*this).value() : std::move(fallback); }

    // Only when !ok().
    const E& error() const { return std::get<1>(storage_); }

    friend bool operator==(const Result&, const Result&) = default;

private:
    std::variant<T, E> storage_;
};

} // namespace sashwright
