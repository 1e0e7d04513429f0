#pragma once

#include "Platform/Preferences.h"

#include <optional>

namespace sashwright {

// Whether the system's stage-style window grouping is on; tiling pauses while it is.
namespace StageManager {

inline constexpr const char* domain = "com.apple.WindowManager";
inline constexpr const char* key = "GloballyEnabled";

// The raw stored switch, read afresh from the system window manager's domain.
std::optional<PropertyValue> read(ForeignPreferences& preferences);

// True for the boolean true and for a number whose integer part is not 0; everything else,
// including a text that holds a number, is off.
bool isOn(const std::optional<PropertyValue>& value);

inline bool isOn(ForeignPreferences& preferences) {
    return isOn(read(preferences));
}

} // namespace StageManager

} // namespace sashwright
