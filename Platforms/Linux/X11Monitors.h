#pragma once

#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11Geometry.h"

#include <xcb/randr.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sashwright {

// One monitor as RandR reports it, with the part of it that windows may use.
struct X11Monitor {
    // A stable identifier: a UUID text derived from the EDID of the monitor's output when it
    // has one, else "display-" and the monitor's RandR name (the connector, such as DP-1, for
    // the monitor of an output), which survives re-plugging and reordering.
    std::string id;
    std::string name;
    std::uint32_t number = 0;
    bool primary = false;
    X11Rect frame;
    // The monitor less the struts of the docks on it; or, where the desktop publishes one area
    // per monitor (`_GTK_WORKAREAS_D<n>`), that area. A panel on one monitor never shrinks
    // another.
    X11Rect usable;

    friend bool operator==(const X11Monitor&, const X11Monitor&) = default;
};

// A dock's reserved screen edges (`_NET_WM_STRUT_PARTIAL`, or `_NET_WM_STRUT` spanning the edge),
// in root coordinates.
struct X11Strut {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    std::int32_t leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    std::int32_t topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    friend bool operator==(const X11Strut&, const X11Strut&) = default;
};

// The monitors of the X screen, primary first (RandR 1.5 GetMonitors).
class X11Monitors {
public:
    explicit X11Monitors(X11Connection& connection);

    // Read anew on every call; empty when RandR answers nothing.
    std::vector<X11Monitor> current();

    // Asks for RandR screen and monitor change events on the root window.
    void watch();
    // Whether an event tells that the monitors or their usable areas may have changed (only
    // once watch() ran).
    bool isChange(const xcb_generic_event_t& event) const;

    // A name-based (SHA-1) UUID of the EDID in upper-case 8-4-4-4-12 form when there is one;
    // else "display-" and the monitor's name; else (a monitor without a name) "display-" and
    // its number. Pure: the same EDID or name always gives the same text.
    static std::string identifier(const std::vector<std::uint8_t>& edid, const std::string& name,
                                  std::uint32_t number);

    // The part of `area` left after taking away every strut that reaches into it, for a screen
    // of the given size.
    static X11Rect withoutStruts(X11Rect area, const std::vector<X11Strut>& struts, std::int32_t screenWidth,
                                 std::int32_t screenHeight);

    // The usable area of each of `frames` from `_GTK_WORKAREAS_D<n>` rectangles: a monitor
    // takes the part of it within the rectangle that overlaps it most. None for a monitor no
    // rectangle overlaps.
    static std::vector<std::optional<X11Rect>> fromWorkAreas(const std::vector<X11Rect>& frames,
                                                             const std::vector<X11Rect>& workAreas);

private:
    // A window that reserves screen edges, and where it is (none when that could not be read).
    struct Dock {
        X11Strut strut;
        std::optional<X11Rect> frame;
    };

    std::vector<std::uint8_t> edidOf(xcb_randr_output_t output);
    std::vector<Dock> docks();
    // The rectangles of `_GTK_WORKAREAS_D<desktop>`; empty where the desktop publishes none.
    std::vector<X11Rect> gtkWorkAreas(std::uint32_t desktop);

    X11Connection& x11_;
    // First RandR event code, known once watch() ran.
    int eventBase_ = -1;
    // The `_GTK_WORKAREAS_D<n>` atoms looked at so far, to notice their changes.
    std::set<xcb_atom_t> workAreaAtoms_;
};

} // namespace sashwright
