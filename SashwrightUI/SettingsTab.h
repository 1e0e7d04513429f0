#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sashwright {

// The two pages of the settings window, in the order they are offered.
enum class SettingsTab { general, shortcuts };

inline constexpr std::array<SettingsTab, 2> allSettingsTabs{SettingsTab::general, SettingsTab::shortcuts};

// "general" and "shortcuts".
constexpr std::string_view rawValue(SettingsTab tab) {
    return tab == SettingsTab::shortcuts ? "shortcuts" : "general";
}

// Exact, case-sensitive lookup; anything else is absent.
constexpr std::optional<SettingsTab> settingsTabFromRawValue(std::string_view raw) {
    for (auto tab : allSettingsTabs) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace sashwright
