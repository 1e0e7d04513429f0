#pragma once

#include <optional>
#include <string>

namespace sashwright {

// User texts that name the operating system or its settings. Each backend supplies its own
// so that nothing above the platform layer assumes which system it runs on.
struct PlatformTexts {
    // How the system writes a key combination: the Mac's modifier symbols run together
    // ("⌃⌥←"), or key names joined by "+" as Linux desktops and their menus do
    // ("Ctrl+Alt+Left").
    enum class KeyWriting { symbols, names };

    // The system itself, e.g. as the owner of a shortcut it reserves.
    std::string systemName;
    // Put before a combination the system would not let the program register.
    std::string refusedShortcutPrefix;
    // The guidance window's instruction for giving the program window control.
    std::string guidanceInstruction;
    // The guidance window's button.
    std::string guidanceButton;
    // Where that button takes the user; absent where the system has no such page.
    std::optional<std::string> accessibilitySettingsURL;
    // How the settings window and its warnings write combinations.
    KeyWriting keyWriting = KeyWriting::symbols;

    static PlatformTexts macOS() {
        return {"macOS", "macOS won\u2019t allow ",
                "Turn on Sashwright in Privacy & Security \u203A Accessibility.",
                "Open Accessibility Settings",
                "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                KeyWriting::symbols};
    }

    static PlatformTexts x11() {
        return {"X11", "X11 won\u2019t allow ",
                "Run Sashwright in an X11 session whose window manager supports EWMH, then try again.",
                "Try Again", std::nullopt, KeyWriting::names};
    }

    friend bool operator==(const PlatformTexts&, const PlatformTexts&) = default;
};

} // namespace sashwright
