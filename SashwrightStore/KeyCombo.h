#pragma once

#include "SashwrightStore/ShortcutModifiers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sashwright {

// One physical key (a virtual key code) plus the modifiers held with it.
struct KeyCombo {
    int keyCode = 0;
    ShortcutModifiers modifiers;

    // From a key-down event: its key code and its modifier flags.
    static KeyCombo fromEvent(int keyCode, std::uint64_t modifierFlags);

    // The stored form read back, e.g. "control+option+18". Modifier names may come in any
    // order but may not repeat; the key code must lie in 0...127. Anything else gives none.
    static std::optional<KeyCombo> fromStoredValue(std::string_view text);

    // Whether the combo may be bound: the key is in the key table, and it is a function key
    // or control, option or command is held (shift alone is not enough).
    bool isAcceptable() const;

    // Whether the combo would type a character instead of reaching a hot key: option or
    // option-shift with a character key or Space.
    bool typesCharacter() const;

    // Drawn form, e.g. "⌃⌥1"; a key outside the table shows as "Key " and its code.
    std::string display() const;

    // Form for screen readers, e.g. "control-option-Left Arrow".
    std::string spoken() const;

    // Form kept in the preferences, e.g. "control+option+18".
    std::string storedValue() const;

    // The key's menu key equivalent, or none when the key is not in the table.
    std::optional<std::string> menuEquivalent() const;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::KeyCombo> {
    std::size_t operator()(const sashwright::KeyCombo& combo) const noexcept {
        auto code = static_cast<std::size_t>(static_cast<unsigned>(combo.keyCode));
        return code * 31 + std::hash<sashwright::ShortcutModifiers>{}(combo.modifiers);
    }
};
