/*
 * Gives frame commands and event cases a text form for diagnostics. caseName looks up the active
 * variant alternative in a fixed name table.
 */
#include "SashwrightCore/TilingEvent.h"

#include <array>

namespace sashwright {

std::string toString(const FrameCommand& command) {
    return toString(command.window) + " -> " + toString(command.frame);
}

std::string_view TilingEvent::caseName() const {
    // The table is sized by the variant's alternative count, so the names must follow Value's
    // alternative order.
    static constexpr std::array<std::string_view, std::variant_size_v<Value>> names{
        "windowOpened", "windowsOpened",    "windowClosed", "windowFocused",
        "layoutChosen", "swapRequested",    "focusToggled", "displaySetChanged",
        "frameRefused", "exclusionChanged", "pauseChanged", "settingsChanged"};
    return names[value.index()];
}

} // namespace sashwright
