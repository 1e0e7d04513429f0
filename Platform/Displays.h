#pragma once

#include "Platform/Subscription.h"
#include "SashwrightCore/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// One display as the platform reports it. Frames are in platform coordinates: origin at
// the bottom-left corner of the primary display, y growing upwards (the `Rect`'s origin
// is the bottom-left corner of the frame).
struct ScreenDescription {
    // The platform's display number; absent when the platform gives none or not a number.
    std::optional<std::uint32_t> number;
    Rect frame;
    // The frame less the menu bar, Dock, panels and docks.
    Rect visibleFrame;
    std::string localizedName;

    friend bool operator==(const ScreenDescription&, const ScreenDescription&) = default;
};

// The displays. Main thread only.
class Displays {
public:
    virtual ~Displays() = default;

    // Primary (the one holding the menu bar) first; empty when there is none.
    virtual std::vector<ScreenDescription> screens() = 0;
    // The display's stable UUID as 36 upper-case hexadecimal characters in 8-4-4-4-12
    // groups, or none when the platform knows none for that number.
    virtual std::optional<std::string> uuidText(std::uint32_t displayNumber) = 0;
    // The display arrangement or a visible frame changed. Delivered on the main thread,
    // often several times for one change.
    virtual Subscription observeScreenParameters(std::function<void()> handler) = 0;
};

} // namespace sashwright
