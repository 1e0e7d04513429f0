#pragma once

#include "SashwrightCore/Geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sashwright {

// The colour of the border around the focused tile. Every component lies in 0...1 and is a
// whole number of 255ths, so a colour survives its hexadecimal text unchanged.
class BorderColor {
public:
    // The default colour, brass: #B48A3A.
    constexpr BorderColor() = default;
    // Each component on its own: not finite or at most 0 becomes 0, above 1 becomes 1, and
    // the result is rounded to the nearest 255th (halves away from zero).
    BorderColor(double red, double green, double blue);

    static BorderColor defaultValue() { return BorderColor(); }

    // "#", then red, green and blue as two upper-case hexadecimal digits each.
    static std::optional<BorderColor> fromHex(std::string_view text);
    std::string hex() const;

    constexpr double red() const { return red_; }
    constexpr double green() const { return green_; }
    constexpr double blue() const { return blue_; }

    friend bool operator==(const BorderColor&, const BorderColor&) = default;

private:
    double red_ = 180.0 / 255.0;
    double green_ = 138.0 / 255.0;
    double blue_ = 58.0 / 255.0;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::BorderColor> {
    std::size_t operator()(const sashwright::BorderColor& c) const noexcept {
        using sashwright::detail::hashCombine;
        return hashCombine(hashCombine(std::hash<double>{}(c.red()), std::hash<double>{}(c.green())),
                           std::hash<double>{}(c.blue()));
    }
};
