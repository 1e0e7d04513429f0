#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace sashwright {

// Error codes of the accessibility interface. The numbers are part of the interface:
// callers single out `invalidUIElement` (the element no longer exists), and backends
// that are not built on the original interface map their own failures onto these.
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
};

constexpr std::int32_t rawValue(AXError error) {
    return static_cast<std::int32_t>(error);
}

// "invalidUIElement (-25202)", for diagnostics.
std::string_view name(AXError error);

// A value or the error code that replaced it. Never throws; reading the value of a
// failed result gives a null pointer.
template <typename T>
class AXResult {
public:
    AXResult(T value) : value_(std::move(value)) {} // NOLINT: a value converts naturally
    // `success` without a value is a backend bug; it reads as a plain failure.
    AXResult(AXError error) // NOLINT: so is an error
        : error_(error == AXError::success ? AXError::failure : error) {}

    bool ok() const { return value_.has_value(); }
    AXError error() const { return error_; }
    const T* value() const { return value_ ? &*value_ : nullptr; }
    const std::optional<T>& optional() const { return value_; }

    friend bool operator==(const AXResult&, const AXResult&) = default;

private:
    std::optional<T> value_;
    AXError error_ = AXError::success;
};

} // namespace sashwright
