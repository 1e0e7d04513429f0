#pragma once

#include <cstddef>
#include <functional>

namespace sashwright {

// Screen points in one global space: origin at the top-left corner of the primary
// display, y growing downwards.
struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    // Slack allowed wherever one size is asked to fit another.
    static constexpr double fitTolerance = 4;

    double width = 0;
    double height = 0;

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

    friend bool operator==(const Rect&, const Rect&) = default;
};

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
