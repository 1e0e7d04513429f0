/*
 * Formats Hex colours as text, computes their relative luminance and the contrast ratio between
 * two of them, and hashes Hex and Palette::Token by folding member hashes together with
 * hashCombine. The anonymous helpers turn one 0...1 channel into a byte or into linear light.
 */
#include "SashwrightUI/Palette.h"

#include "SashwrightCore/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sashwright {

namespace {

// Scales to 0...255, rounds halves away from zero and clamps, so 0.5 gives 127.5 and then 128, and
// 1.2 gives 255.
int channelByte(double c) {
    return static_cast<int>(std::clamp(std::lround(c * 255.0), 0L, 255L));
}

double linearised(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

std::string Hex::description() const {
    char text[8];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", channelByte(red), channelByte(green), channelByte(blue));
    return text;
}

double Hex::luminance() const {
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

double Hex::contrast(const Hex& other) const {
    const double a = luminance();
    const double b = other.luminance();
    // The 0.05 added to both sides keeps black against black at a ratio of 1 instead of a division
    // by zero.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace sashwright

std::size_t std::hash<sashwright::Hex>::operator()(const sashwright::Hex& c) const noexcept {
    using sashwright::detail::hashCombine;
    const std::hash<double> h;
    return hashCombine(hashCombine(h(c.red), h(c.green)), h(c.blue));
}

std::size_t std::hash<sashwright::Palette::Token>::operator()(const sashwright::Palette::Token& t) const noexcept {
    using sashwright::detail::hashCombine;
    const std::hash<sashwright::Hex> h;
    return hashCombine(hashCombine(std::hash<std::string_view>{}(t.name), h(t.light)), h(t.dark));
}
