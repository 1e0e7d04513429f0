#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace sashwright {

// Screen points in one global space: origin at the top-left corner of the primary
// display, y growing downwards.
struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// Where a size serves as a limit (minimum or maximum), a component of 0 means "no limit"
// in that dimension.
struct Size {
    // Slack allowed wherever one size is asked to fit another.
    static constexpr double fitTolerance = 4;

    double width = 0;
    double height = 0;

    // True when this size is no larger than `other`, give or take the tolerance.
    bool fits(const Size& other) const {
        return width <= other.width + fitTolerance && height <= other.height + fitTolerance;
    }

    // True when this size respects `maximum` in every dimension the maximum limits.
    bool fitsUnder(const Size& maximum) const {
        return (maximum.width == 0 || width <= maximum.width + fitTolerance) &&
               (maximum.height == 0 || height <= maximum.height + fitTolerance);
    }

    // Self is the size a window shows after being asked to take `asked`. A window that
    // stayed clearly larger teaches a minimum in each dimension where it did (0 elsewhere);
    // one that took about the asked size teaches nothing.
    std::optional<Size> minimumShown(const Size& asked) const;

    // Learned minimums only ever grow: the component-wise larger of self and `known`.
    Size merged(const std::optional<Size>& known) const;

    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    constexpr double minX() const { return origin.x; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double maxY() const { return origin.y + size.height; }

    // Self is the frame a window shows after being asked to take `asked`; `known` is the
    // maximum believed so far. A window that stayed in place but came out clearly shorter
    // than asked reveals a maximum; one that has grown past the known maximum drops it.
    // Absent means no maximum in either dimension.
    std::optional<Size> maximumShown(const Rect& asked, const std::optional<Size>& known) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The size bounds of one window as the layout engine sees them (0 = no limit).
struct SizeLimits {
    Size minimum;
    Size maximum;

    friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// Shortest text that reads back to the same double, always with a fractional part
// ("25.0", "0.5"). Used by log lines.
std::string toString(double value);
// "(x, y)" and "(width, height)".
std::string toString(const Point& point);
std::string toString(const Size& size);
// "(x, y, width, height)", e.g. "(0.0, 25.0, 960.0, 875.0)".
std::string toString(const Rect& rect);

namespace detail {
inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
} // namespace detail

} // namespace sashwright

template <>
struct std::hash<sashwright::Point> {
    std::size_t operator()(const sashwright::Point& p) const noexcept {
        return sashwright::detail::hashCombine(std::hash<double>{}(p.x), std::hash<double>{}(p.y));
    }
};

template <>
struct std::hash<sashwright::Size> {
    std::size_t operator()(const sashwright::Size& s) const noexcept {
        return sashwright::detail::hashCombine(std::hash<double>{}(s.width), std::hash<double>{}(s.height));
    }
};

template <>
struct std::hash<sashwright::Rect> {
    std::size_t operator()(const sashwright::Rect& r) const noexcept {
        return sashwright::detail::hashCombine(std::hash<sashwright::Point>{}(r.origin),
                                               std::hash<sashwright::Size>{}(r.size));
    }
};

template <>
struct std::hash<sashwright::SizeLimits> {
    std::size_t operator()(const sashwright::SizeLimits& l) const noexcept {
        return sashwright::detail::hashCombine(std::hash<sashwright::Size>{}(l.minimum),
                                               std::hash<sashwright::Size>{}(l.maximum));
    }
};
