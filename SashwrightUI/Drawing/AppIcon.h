#pragma once

#include <QIcon>
#include <QImage>

namespace sashwright {

// The application icon: a graphite tile holding a brass window frame with three panes. Small
// bitmaps (16 pixels or fewer) are drawn on a 16-unit pixel grid so their lines stay sharp;
// larger ones from a 1024-unit design with gradients, a sheen and soft shadows.
class AppIcon {
public:
    // The icon for `points` × `points` points, holding bitmaps for one and two pixels per
    // point.
    static QIcon image(int points);

    // One bitmap of `pixels` × `pixels` (premultiplied ARGB, tagged sRGB). Needs no
    // application object, so installers can render the icon's files with it.
    static QImage bitmap(int pixels);

    // Where the design switches from the pixel grid to the full drawing.
    static constexpr int largestPixelGridSize = 16;
    // The window mark is drawn wider (680 of 1024 units rather than 580) below this size, so
    // it stays legible.
    static constexpr int wideMarkBelow = 33;
};

} // namespace sashwright
