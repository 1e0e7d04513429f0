#pragma once

#include "SashwrightCore/TilingEvent.h"
#include "SashwrightStore/Appearance.h"
#include "SashwrightStore/BorderColor.h"
#include "SashwrightStore/BorderStyle.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace sashwright {

// The settings the user sees in the settings window.
struct SashwrightSettings {
    // An inclusive range of whole points.
    struct Range {
        int lowerBound;
        int upperBound;

        constexpr bool contains(long long value) const { return value >= lowerBound && value <= upperBound; }
        constexpr int clamped(long long value) const {
            return static_cast<int>(std::clamp<long long>(value, lowerBound, upperBound));
        }
    };

    static constexpr Range gapRange{0, 40};

    // Space between tiles and between tiles and the display edge, in points.
    int gap = 8;
    BorderStyle border = BorderStyle::none;
    BorderColor borderColor;
    Appearance appearance = Appearance::system;

    static SashwrightSettings defaultValue() { return {}; }

    // What the tiling core needs of these settings.
    TilingSettings tiling() const { return TilingSettings{static_cast<double>(gap)}; }

    friend bool operator==(const SashwrightSettings&, const SashwrightSettings&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::SashwrightSettings> {
    std::size_t operator()(const sashwright::SashwrightSettings& s) const noexcept {
        using sashwright::detail::hashCombine;
        std::size_t seed = std::hash<int>{}(s.gap);
        seed = hashCombine(seed, std::hash<int>{}(static_cast<int>(s.border)));
        seed = hashCombine(seed, std::hash<sashwright::BorderColor>{}(s.borderColor));
        return hashCombine(seed, std::hash<int>{}(static_cast<int>(s.appearance)));
    }
};
