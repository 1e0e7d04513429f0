/*
 * Converts the four modifier bits to and from the platform's flag sets through one table. The
 * table's order also fixes the order in which modifiers appear in text.
 */
#include "SashwrightStore/ShortcutModifiers.h"

namespace sashwright {

const std::array<ShortcutModifiers::Named, 4>& ShortcutModifiers::named() {
    static const std::array<Named, 4> table{{
        {control.rawValue, "control", "⌃", 0x40000, 0x1000},
        {option.rawValue, "option", "⌥", 0x80000, 0x800},
        {shift.rawValue, "shift", "⇧", 0x20000, 0x200},
        {command.rawValue, "command", "⌘", 0x100000, 0x100},
    }};
    return table;
}

ShortcutModifiers ShortcutModifiers::fromEventFlags(std::uint64_t flags) {
    ShortcutModifiers modifiers;
    for (const auto& entry : named()) {
        if ((flags & entry.eventFlag) != 0) {
            modifiers |= ShortcutModifiers{entry.bit};
        }
    }
    return modifiers;
}

std::uint32_t ShortcutModifiers::carbonFlags() const {
    std::uint32_t flags = 0;
    for (const auto& entry : named()) {
        if (contains(ShortcutModifiers{entry.bit})) {
            // Each entry is added at most once, so the result is the sum of the flags of exactly
            // the modifiers in the set.
            flags += entry.carbonFlag;
        }
    }
    return flags;
}

} // namespace sashwright
