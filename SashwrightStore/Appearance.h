#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sashwright {

// The light or dark look of the program's own windows; `system` follows the desktop.
enum class Appearance { system, light, dark };

inline constexpr std::array<Appearance, 3> allAppearances{Appearance::system, Appearance::light,
                                                          Appearance::dark};

// The stored texts "system", "light" and "dark".
constexpr std::string_view rawValue(Appearance appearance) {
    switch (appearance) {
    case Appearance::light:
        return "light";
    case Appearance::dark:
        return "dark";
    case Appearance::system:
        break;
    }
    return "system";
}

// Exact, case-sensitive lookup; anything else is absent.
constexpr std::optional<Appearance> appearanceFromRawValue(std::string_view raw) {
    for (auto appearance : allAppearances) {
        if (rawValue(appearance) == raw) {
            return appearance;
        }
    }
    return std::nullopt;
}

} // namespace sashwright
