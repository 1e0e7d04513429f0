#include "Platforms/Linux/X11ScreenSpace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sashwright {

namespace {

// X coordinates are 16-bit; anything beyond cannot be asked for.
constexpr double coordinateLimit = 32767;

std::int32_t whole(double value, double low, double high) {
    if (!std::isfinite(value)) {
        return static_cast<std::int32_t>(low > 0 ? low : 0);
    }
    return static_cast<std::int32_t>(std::llround(std::clamp(value, low, high)));
}

} // namespace

X11ScreenSpace::X11ScreenSpace(X11Connection& connection) : x11_(connection), monitors_(connection) {
    refresh();
}

std::vector<X11Monitor> X11ScreenSpace::refresh() {
    std::vector<X11Monitor> monitors = monitors_.current();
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

Rect X11ScreenSpace::toGlobal(const X11Rect& root, const X11Rect& primary) {
    return Rect{static_cast<double>(root.x - primary.x), static_cast<double>(root.y - primary.y),
                static_cast<double>(root.width), static_cast<double>(root.height)};
}

X11Rect X11ScreenSpace::toRoot(const Rect& global, const X11Rect& primary) {
    return X11Rect{whole(global.minX() + primary.x, -coordinateLimit, coordinateLimit),
                   whole(global.minY() + primary.y, -coordinateLimit, coordinateLimit),
                   whole(global.width(), 1, coordinateLimit), whole(global.height(), 1, coordinateLimit)};
}

Rect X11ScreenSpace::toPlatform(const X11Rect& root, const X11Rect& primary) {
    // y grows upwards from the primary monitor's bottom edge.
    const std::int32_t bottom = primary.y + primary.height;
    return Rect{static_cast<double>(root.x - primary.x), static_cast<double>(bottom - (root.y + root.height)),
                static_cast<double>(root.width), static_cast<double>(root.height)};
}

Rect X11ScreenSpace::toGlobal(const X11Rect& root) const {
    return toGlobal(root, primary());
}

X11Rect X11ScreenSpace::toRoot(const Rect& global) const {
    return toRoot(global, primary());
}

Rect X11ScreenSpace::toPlatform(const X11Rect& root) const {
    return toPlatform(root, primary());
}

Point X11ScreenSpace::toPlatform(std::int32_t rootX, std::int32_t rootY) const {
    const X11Rect p = primary();
    return Point{static_cast<double>(rootX - p.x), static_cast<double>(p.y + p.height - rootY)};
}

} // namespace sashwright
