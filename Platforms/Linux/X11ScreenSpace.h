#pragma once

#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11Geometry.h"
#include "Platforms/Linux/X11Monitors.h"
#include "SashwrightCore/Geometry.h"

#include <mutex>
#include <vector>

namespace sashwright {

// Where the program's two coordinate spaces lie in root-window pixels. Windows are read and
// written in the global space: origin at the top-left corner of the primary monitor, y down.
// Displays and the pointer are reported in the platform's space: origin at the bottom-left
// corner of the primary monitor, y up. Both count in points; a desktop that declares a higher
// resolution makes a point more than one pixel (`pixelsPerPoint`), so gaps, tolerances and the
// border grow with everything else on it. Conversions may be used from any thread.
class X11ScreenSpace {
public:
    // `pixelsPerPoint` is taken as 1 when it is not a positive number.
    explicit X11ScreenSpace(X11Connection& connection, double pixelsPerPoint = 1);

    // Reads the monitors anew and answers them (primary first). Main thread.
    std::vector<X11Monitor> refresh();

    // The primary monitor in root coordinates (the whole screen when RandR reports nothing).
    X11Rect primary() const;
    double pixelsPerPoint() const { return scale_; }

    Rect toGlobal(const X11Rect& root) const;
    // Rounded to whole pixels and kept within what X coordinates can hold.
    X11Rect toRoot(const Rect& global) const;
    Rect toPlatform(const X11Rect& root) const;
    Point toPlatform(std::int32_t rootX, std::int32_t rootY) const;

    // For a known primary frame and scale (tests and conversions without a server).
    static Rect toGlobal(const X11Rect& root, const X11Rect& primary, double pixelsPerPoint = 1);
    static X11Rect toRoot(const Rect& global, const X11Rect& primary, double pixelsPerPoint = 1);
    static Rect toPlatform(const X11Rect& root, const X11Rect& primary, double pixelsPerPoint = 1);

    // A usable scale: positive and finite, else 1.
    static double validScale(double pixelsPerPoint);

private:
    X11Connection& x11_;
    X11Monitors monitors_;
    const double scale_;
    mutable std::mutex lock_;
    X11Rect primary_;
};

} // namespace sashwright
