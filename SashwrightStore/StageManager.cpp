/*
 * Reads the system window manager's stored switch afresh on each call and interprets it as on or
 * off.
 */
#include "SashwrightStore/StageManager.h"

#include <cmath>
#include <cstdint>

namespace sashwright::StageManager {

std::optional<PropertyValue> read(ForeignPreferences& preferences) {
    preferences.synchronize(domain);
    return preferences.copyValue(key, domain);
}

bool isOn(const std::optional<PropertyValue>& value) {
    if (!value) {
        return false;
    }
    if (const auto* flag = value->as<bool>()) {
        return *flag;
    }
    if (const auto* integer = value->as<std::int64_t>()) {
        return *integer != 0;
    }
    if (const auto* number = value->as<double>()) {
        // Example: 0.7 truncates to 0 and is off, -1.5 truncates to -1 and is on, and NaN is off.
        return !std::isnan(*number) && std::trunc(*number) != 0;
    }
    return false;
}

} // namespace sashwright::StageManager
