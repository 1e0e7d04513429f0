/*
 * Clamps colour components to whole 255ths and converts them to and from six-digit hexadecimal
 * text. The constructor sends every component through normalized, so fromHex (which divides each
 * byte by 255) and hex (which multiplies back and rounds) round-trip exactly.
 */
#include "SashwrightStore/BorderColor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sashwright {

namespace {

double normalized(double component) {
    if (!std::isfinite(component) || component <= 0) {
        return 0;
    }
    if (component > 1) {
        return 1;
    }
    // Rounds to the nearest 255th: 0.5 gives round(127.5) = 128, so the component becomes 128/255.
    return std::round(component * 255) / 255;
}

int byteOf(double component) {
    return static_cast<int>(std::round(component * 255));
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

BorderColor::BorderColor(double red, double green, double blue)
    : red_(normalized(red)), green_(normalized(green)), blue_(normalized(blue)) {}

std::optional<BorderColor> BorderColor::fromHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit shifts the earlier ones four bits left, so "B48A3A" ends as 0xB48A3A, whose
        // three bytes become red, green and blue.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return BorderColor(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0);
}

std::string BorderColor::hex() const {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byteOf(red_), byteOf(green_), byteOf(blue_));
    return buffer;
}

} // namespace sashwright
