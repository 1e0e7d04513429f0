/*
 * Learns window size limits from the frames windows actually show, and formats geometry as text
 * for log lines. minimumShown and merged build minimums that only grow. maximumShown both learns
 * maximums and forgets them, one dimension at a time.
 */
#include "SashwrightCore/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace sashwright {

std::optional<Size> Size::minimumShown(const Size& asked) const {
    if (fits(asked)) {
        return std::nullopt;
    }
    // Asked (800, 600) and shown (900, 602): width 900 > 804 gives 900, height 602 ≤ 604 gives 0,
    // so the result is (900, 0).
    return Size{width > asked.width + fitTolerance ? width : 0,
                height > asked.height + fitTolerance ? height : 0};
}

Size Size::merged(const std::optional<Size>& known) const {
    if (!known) {
        return *this;
    }
    // Known (0, 700) merged with (900, 0) gives (900, 700).
    return Size{std::max(width, known->width), std::max(height, known->height)};
}

namespace {

// One dimension of a maximum: position and length shown and asked, and the known limit.
double maximumComponent(double shownPosition, double shownLength, double askedPosition, double askedLength,
                        double known) {
    // Asked width 1000 at x 0 and shown 700 at x 0 with no known maximum gives 700. A window that
    // moved teaches nothing, because the shorter length may come from the move.
    const bool stayedInPlace = std::abs(shownPosition - askedPosition) <= Size::fitTolerance;
    if (stayedInPlace && shownLength < askedLength - Size::fitTolerance) {
        return std::max(known, shownLength);
    }
    // 0 means no limit, so there is nothing to drop.
    if (known <= 0) {
        return known;
    }
    if (known + Size::fitTolerance < shownLength) {
        return 0; // it has grown past what was thought its maximum
    }
    return known;
}

} // namespace

std::optional<Size> Rect::maximumShown(const Rect& asked, const std::optional<Size>& known) const {
    const double width =
        maximumComponent(minX(), this->width(), asked.minX(), asked.width(), known ? known->width : 0);
    const double height =
        maximumComponent(minY(), this->height(), asked.minY(), asked.height(), known ? known->height : 0);
    // Both components 0 means no limit in either dimension.
    if (std::max(width, height) <= 0) {
        return std::nullopt;
    }
    return Size{width, height};
}

std::string toString(double value) {
    char buffer[64];
    // std::to_chars with no format argument writes the shortest text that reads back to the same
    // double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Integral values get ".0"; exponent forms and non-finite values stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string toString(const Point& point) {
    return "(" + toString(point.x) + ", " + toString(point.y) + ")";
}

std::string toString(const Size& size) {
    return "(" + toString(size.width) + ", " + toString(size.height) + ")";
}

std::string toString(const Rect& rect) {
    return "(" + toString(rect.minX()) + ", " + toString(rect.minY()) + ", " + toString(rect.width()) + ", " +
           toString(rect.height()) + ")";
}

} // namespace sashwright
