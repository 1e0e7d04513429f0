#pragma once

#include "SashwrightStore/KeyCombo.h"

#include <functional>
#include <string>

namespace sashwright {

// A combo the system or ordinary applications already use, and who uses it.
struct SystemShortcut {
    std::string name;
    KeyCombo combo;

    friend bool operator==(const SystemShortcut&, const SystemShortcut&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::SystemShortcut> {
    std::size_t operator()(const sashwright::SystemShortcut& shortcut) const noexcept {
        return std::hash<std::string>{}(shortcut.name) * 31 +
               std::hash<sashwright::KeyCombo>{}(shortcut.combo);
    }
};
