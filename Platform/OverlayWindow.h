#pragma once

#include "SashwrightCore/Geometry.h"

namespace sashwright {

// A colour with components 0…1 (sRGB).
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const RGBA&, const RGBA&) = default;
};

// How the overlay draws its outline: a rounded rectangle stroked inside the frame, the
// stroke's outer edge on the frame's edge, the corner radius measured on the stroke's
// centre line. Nothing is filled.
struct OutlineStyle {
    RGBA color{0, 0.478, 1, 1};
    double lineWidth = 4;
    double cornerRadius = 8;

    friend bool operator==(const OutlineStyle&, const OutlineStyle&) = default;
};

// A borderless window that floats above ordinary windows, never takes focus and lets every
// click through, showing only an outline. It lives until the process ends and is reused.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;

    // In platform coordinates: origin at the bottom-left of the primary display, y up.
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;

    virtual void setStyle(const OutlineStyle& style) = 0;
    virtual void setLevel(int level) = 0;

    virtual bool isVisible() const = 0;
    // Shows the window without making the program active.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

} // namespace sashwright
