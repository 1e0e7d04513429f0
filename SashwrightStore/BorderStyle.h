#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sashwright {

// Whether a border is drawn around the focused tiled window.
enum class BorderStyle { none, active };

inline constexpr std::array<BorderStyle, 2> allBorderStyles{BorderStyle::none, BorderStyle::active};

// The stored texts "none" and "active".
constexpr std::string_view rawValue(BorderStyle style) {
    return style == BorderStyle::active ? "active" : "none";
}

// Exact, case-sensitive lookup; anything else is absent.
constexpr std::optional<BorderStyle> borderStyleFromRawValue(std::string_view raw) {
    for (auto style : allBorderStyles) {
        if (rawValue(style) == raw) {
            return style;
        }
    }
    return std::nullopt;
}

} // namespace sashwright
