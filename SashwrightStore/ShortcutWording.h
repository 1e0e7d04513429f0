#pragma once

#include <string>

namespace sashwright {

// The words shortcut texts use for the operating system itself. They differ between
// platforms, so the platform layer supplies them; `macOS()` is what a Mac answers.
struct ShortcutWording {
    // The owner named for system hot keys the program knows no name for.
    std::string systemName;
    // Starts the warning for a combo the system will not register; the combo and a full
    // stop follow.
    std::string refusedLead;

    static ShortcutWording macOS() { return {"macOS", "macOS won’t allow "}; }

    friend bool operator==(const ShortcutWording&, const ShortcutWording&) = default;
};

} // namespace sashwright
