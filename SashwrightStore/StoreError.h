#pragma once

#include <string>
#include <utility>
#include <variant>

namespace sashwright {

// Why a change to a stored file could not be made, in words for a log line.
struct StoreError {
    std::string description;

    friend bool operator==(const StoreError&, const StoreError&) = default;
};

// A value, or the error that prevented it.
template <typename T>
class Expected {
public:
    Expected(T value) : storage_(std::move(value)) {}          // NOLINT: implicit by design
    Expected(StoreError error) : storage_(std::move(error)) {} // NOLINT: implicit by design

    bool hasValue() const { return storage_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& value() const { return std::get<0>(storage_); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    // Only when !hasValue().
    const StoreError& error() const { return std::get<1>(storage_); }

private:
    std::variant<T, StoreError> storage_;
};

} // namespace sashwright
