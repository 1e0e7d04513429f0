/*
 * Teaches gtest to print shortcut actions, key combos and captures through their description or
 * stored value, so failed expectations show readable values.
 */
#pragma once

// Readable failure messages for shortcut values.

#include "SashwrightStore/KeyCapture.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutAction.h"

#include <ostream>

namespace sashwright {

inline void PrintTo(const ShortcutAction& action, std::ostream* os) {
    *os << action.description();
}
inline void PrintTo(const KeyCombo& combo, std::ostream* os) {
    *os << combo.storedValue();
}
// A capture that holds no combo is printed as cancelled.
inline void PrintTo(const KeyCapture& capture, std::ostream* os) {
    if (auto combo = capture.capturedCombo()) {
        *os << "combo(" << combo->storedValue() << ")";
    } else {
        *os << "cancelled";
    }
}

} // namespace sashwright
