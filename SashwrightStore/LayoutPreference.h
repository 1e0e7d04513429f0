#pragma once

#include "Platform/Preferences.h"
#include "SashwrightCore/Identifiers.h"

#include <cstddef>
#include <functional>

namespace sashwright {

// The layout and side fraction of one display. Each display remembers its own; the most
// recent choice made on any display seeds displays that have never been seen.
struct LayoutPreference {
    static constexpr const char* layoutKey = "layout";
    static constexpr const char* sideFractionKey = "sideFraction";
    static constexpr const char* displaysKey = "displayLayouts";

    Layout layout = Layout::grid;
    SideFraction sideFraction = SideFraction::half;

    static LayoutPreference defaultValue() { return {}; }

    // The preference of `display`. A display without a well-formed entry is pinned to the
    // most recent choice at this moment, so later choices on other displays do not move it.
    static LayoutPreference load(const DisplayID& display, Preferences& defaults);

    // Remembers this preference for `display` and as the most recent choice.
    void save(const DisplayID& display, Preferences& defaults) const;

    // The most recent choice made on any display; grid / half when none was made.
    static LayoutPreference latest(const Preferences& defaults);

    // The stored form: {"layout": <layout text>, "sideFraction": <side fraction text>}.
    PropertyDictionary entry() const;

    friend bool operator==(const LayoutPreference&, const LayoutPreference&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::LayoutPreference> {
    std::size_t operator()(const sashwright::LayoutPreference& p) const noexcept {
        return sashwright::detail::hashCombine(std::hash<int>{}(static_cast<int>(p.layout)),
                                               std::hash<int>{}(static_cast<int>(p.sideFraction)));
    }
};
