/*
 * Creates learned-minimum records with written and spoken descriptions of a size, rounded to whole
 * points, naming a single dimension when the other is under one point.
 */
#include "SashwrightUI/LearnedMinimum.h"

#include <algorithm>
#include <cmath>

namespace sashwright {

namespace {

// Whole points, halves away from zero. Sizes come from a file anyone can edit, so values
// beyond any screen are pinned rather than overflowing the conversion.
long long wholePoints(double value) {
    if (!std::isfinite(value)) {
        // NaN and infinities count as 0.
        return 0;
    }
    // Far above any screen, yet it converts to long long without overflow.
    constexpr double limit = 1e15;
    return static_cast<long long>(std::round(std::clamp(value, -limit, limit)));
}

enum class Shape { tall, wide, both };

struct Rounded {
    long long width;
    long long height;
    Shape shape;
};

Rounded rounded(Size size) {
    const long long width = wholePoints(size.width);
    const long long height = wholePoints(size.height);
    // (0.4, 300) rounds to width 0, giving "300 tall".
    if (width < 1 && height > 0) {
        return {width, height, Shape::tall};
    }
    // (500, 0) gives "500 wide"; (0, 0) falls through to "0 × 0".
    if (width >= 1 && height < 1) {
        return {width, height, Shape::wide};
    }
    return {width, height, Shape::both};
}

} // namespace

LearnedMinimum LearnedMinimum::make(std::string bundleID, std::string name, Size size) {
    // The third member is left empty.
    return {std::move(bundleID), std::move(name), std::nullopt, sizeText(size), spokenSizeText(size)};
}

std::string LearnedMinimum::sizeText(Size size) {
    const auto r = rounded(size);
    switch (r.shape) {
    case Shape::tall:
        return std::to_string(r.height) + " tall";
    case Shape::wide:
        return std::to_string(r.width) + " wide";
    case Shape::both:
        break;
    }
    return std::to_string(r.width) + " \u00D7 " + std::to_string(r.height);
}

std::string LearnedMinimum::spokenSizeText(Size size) {
    const auto r = rounded(size);
    switch (r.shape) {
    case Shape::tall:
        return std::to_string(r.height) + " points tall";
    case Shape::wide:
        return std::to_string(r.width) + " points wide";
    case Shape::both:
        break;
    }
    return std::to_string(r.width) + " by " + std::to_string(r.height) + " points";
}

} // namespace sashwright
