#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace sashwright {

// The modifier keys held with a shortcut's key: a set over four bits.
struct ShortcutModifiers {
    std::int64_t rawValue = 0;

    static const ShortcutModifiers control;
    static const ShortcutModifiers option;
    static const ShortcutModifiers shift;
    static const ShortcutModifiers command;

    // One modifier with its names. Every text form lists modifiers in the order of
    // `named()`, whatever order they were pressed in.
    struct Named {
        std::int64_t bit;
        std::string_view name;   // spoken and stored form
        std::string_view symbol; // display form
        std::uint64_t eventFlag; // the platform's key-event modifier flag
        std::uint32_t carbonFlag;
    };
    static const std::array<Named, 4>& named();

    // The members whose key-event flag bit is set; every other flag bit (caps lock,
    // function, numeric pad, ...) is ignored.
    static ShortcutModifiers fromEventFlags(std::uint64_t flags);

    constexpr bool contains(ShortcutModifiers other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr ShortcutModifiers operator|(ShortcutModifiers other) const {
        return {rawValue | other.rawValue};
    }
    constexpr ShortcutModifiers& operator|=(ShortcutModifiers other) {
        rawValue |= other.rawValue;
        return *this;
    }

    // The modifiers as the hot-key service's modifier mask.
    std::uint32_t carbonFlags() const;

    friend bool operator==(const ShortcutModifiers&, const ShortcutModifiers&) = default;
};

inline constexpr ShortcutModifiers ShortcutModifiers::control{1};
inline constexpr ShortcutModifiers ShortcutModifiers::option{2};
inline constexpr ShortcutModifiers ShortcutModifiers::shift{4};
inline constexpr ShortcutModifiers ShortcutModifiers::command{8};

} // namespace sashwright

template <>
struct std::hash<sashwright::ShortcutModifiers> {
    std::size_t operator()(const sashwright::ShortcutModifiers& modifiers) const noexcept {
        return std::hash<std::int64_t>{}(modifiers.rawValue);
    }
};
