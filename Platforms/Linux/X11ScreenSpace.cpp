/*
 * Converts between root-window pixels and the two point-based spaces, both measured from the
 * primary monitor's frame. The constructor reads the monitors once, and refresh() reads them
 * again. Each read stores the primary frame under the mutex, so instance conversions on any thread
 * see one whole frame through primary(). Those conversions pass that frame and the fixed scale to
 * the static forms, which tests can call without a server.
 */
#include "Platforms/Linux/X11ScreenSpace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sashwright {

namespace {

// X coordinates are 16-bit; anything beyond cannot be asked for.
constexpr double coordinateLimit = 32767;

// Clamps into [low, high] and then rounds to the nearest integer. A NaN or infinite value gives
// low when low is positive, else 0, so an infinite width becomes 1 and an infinite coordinate
// becomes 0.
std::int32_t whole(double value, double low, double high) {
    if (!std::isfinite(value)) {
        return static_cast<std::int32_t>(low > 0 ? low : 0);
    }
    return static_cast<std::int32_t>(std::llround(std::clamp(value, low, high)));
}

} // namespace

X11ScreenSpace::X11ScreenSpace(X11Connection& connection, double pixelsPerPoint)
    : x11_(connection), monitors_(connection), scale_(validScale(pixelsPerPoint)) {
    refresh();
}

double X11ScreenSpace::validScale(double pixelsPerPoint) {
    return std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? pixelsPerPoint : 1;
}

std::vector<X11Monitor> X11ScreenSpace::refresh() {
    std::vector<X11Monitor> monitors = monitors_.current();
    // The whole screen stands in when RandR reports no monitors. The server is read before the
    // lock is taken, so a round trip never blocks a conversion.
    X11Rect primary{0, 0, x11_.screen()->width_in_pixels, x11_.screen()->height_in_pixels};
    if (!monitors.empty()) {
        primary = monitors.front().frame;
    }
    std::lock_guard<std::mutex> guard(lock_);
    primary_ = primary;
    return monitors;
}

X11Rect X11ScreenSpace::primary() const {
    std::lock_guard<std::mutex> guard(lock_);
    return primary_;
}

Rect X11ScreenSpace::toGlobal(const X11Rect& root, const X11Rect& primary, double pixelsPerPoint) {
    const double scale = validScale(pixelsPerPoint);
    return Rect{(root.x - primary.x) / scale, (root.y - primary.y) / scale, root.width / scale,
                root.height / scale};
}

X11Rect X11ScreenSpace::toRoot(const Rect& global, const X11Rect& primary, double pixelsPerPoint) {
    const double scale = validScale(pixelsPerPoint);
    return X11Rect{whole(global.minX() * scale + primary.x, -coordinateLimit, coordinateLimit),
                   whole(global.minY() * scale + primary.y, -coordinateLimit, coordinateLimit),
                   whole(global.width() * scale, 1, coordinateLimit),
                   whole(global.height() * scale, 1, coordinateLimit)};
}

Rect X11ScreenSpace::toPlatform(const X11Rect& root, const X11Rect& primary, double pixelsPerPoint) {
    // y grows upwards from the primary monitor's bottom edge.
    const double scale = validScale(pixelsPerPoint);
    // Example: with primary {0,0,1920,1080} and scale 1, a window at y=100 with height 200 ends at
    // 300, so its platform y is 1080 − 300 = 780.
    const std::int32_t bottom = primary.y + primary.height;
    return Rect{(root.x - primary.x) / scale, (bottom - (root.y + root.height)) / scale, root.width / scale,
                root.height / scale};
}

Rect X11ScreenSpace::toGlobal(const X11Rect& root) const {
    return toGlobal(root, primary(), scale_);
}

X11Rect X11ScreenSpace::toRoot(const Rect& global) const {
    return toRoot(global, primary(), scale_);
}

Rect X11ScreenSpace::toPlatform(const X11Rect& root) const {
    return toPlatform(root, primary(), scale_);
}

Point X11ScreenSpace::toPlatform(std::int32_t rootX, std::int32_t rootY) const {
    const X11Rect p = primary();
    return Point{(rootX - p.x) / scale_, (p.y + p.height - rootY) / scale_};
}

} // namespace sashwright
