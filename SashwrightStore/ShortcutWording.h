#pragma once

#include "Platform/PlatformTexts.h"
#include "SashwrightStore/KeyCombo.h"

#include <string>
#include <string_view>

namespace sashwright {

// The words shortcut texts use for the operating system itself and for its keys. They
// differ between platforms, so the platform layer supplies them; `macOS()` is what a Mac
// answers, `x11()` what a Linux desktop does.
struct ShortcutWording {
    using KeyWriting = PlatformTexts::KeyWriting;

    // The owner named for system hot keys the program knows no name for.
    std::string systemName;
    // Starts the warning for a combo the system will not register; the combo and a full
    // stop follow.
    std::string refusedLead;
    // Symbols ("⌃⌥←", "control-option-Left Arrow") or names ("Ctrl+Alt+Left",
    // "Control Alt Left").
    KeyWriting keys = KeyWriting::symbols;

    static ShortcutWording macOS() { return {"macOS", "macOS won’t allow ", KeyWriting::symbols}; }
    static ShortcutWording x11() { return {"X11", "X11 won’t allow ", KeyWriting::names}; }
    static ShortcutWording of(const PlatformTexts& texts) {
        return {texts.systemName, texts.refusedShortcutPrefix, texts.keyWriting};
    }

    // The combo as the settings window draws it.
    std::string display(const KeyCombo& combo) const;
    // The combo as a screen reader reads it.
    std::string spoken(const KeyCombo& combo) const;
    // The modifiers that keep a combo from typing a character, drawn and spoken.
    std::string_view characterFix() const;
    std::string_view spokenCharacterFix() const;

    friend bool operator==(const ShortcutWording&, const ShortcutWording&) = default;
};

} // namespace sashwright
