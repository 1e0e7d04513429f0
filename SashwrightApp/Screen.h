#pragma once

#include "Platform/Displays.h"
#include "Platform/Platform.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"

#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// One display as the tiling sees it: its identifier and usable area, and its full frame,
// both in the global top-left coordinate space. The static functions read the platform's
// display list afresh on every call. Main thread.
struct Screen {
    Display display;
    Rect frame;

    friend bool operator==(const Screen&, const Screen&) = default;

    // The current displays, primary first; empty when there is none.
    static std::vector<Screen> current(Displays& displays);

    // The display a window frame belongs to: the first whose frame contains the frame's
    // centre (left and top edges inclusive, right and bottom exclusive, so a centre on a
    // shared edge belongs to one display only), else the first display; none for an
    // empty list.
    static std::optional<DisplayID> displayFor(const Rect& frame, const std::vector<Screen>& screens);

    // The display a layout choice applies to: the one holding the frontmost application's
    // focused window, else the one under the pointer, else the first.
    static std::optional<DisplayID> target(const std::vector<Screen>& screens, const Platform& platform);

    // The platform's name for the display with this identifier.
    static std::optional<std::string> name(const DisplayID& id, Displays& displays);

    // The display's identifier: its UUID text where the platform knows one, else
    // "display-" and its number (0 when it has none). Layout preferences are stored under
    // it, so the form must not change.
    static DisplayID identifier(const ScreenDescription& screen, Displays& displays);

    // Platform coordinates (origin bottom-left of the primary display, y up) to the global
    // top-left space. `top` is the primary display's maximum y in platform coordinates.
    static Rect converted(const Rect& platformRect, double top);
    static Point converted(Point platformPoint, double top);
};

} // namespace sashwright
