#pragma once

#include <algorithm>
#include <cstdint>

namespace sashwright {

// A rectangle in root-window pixels: origin at the top-left of the X screen, y growing down.
struct X11Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    constexpr std::int32_t maxX() const { return x + width; }
    constexpr std::int32_t maxY() const { return y + height; }
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }

    // The common part of two rectangles; empty (zero size at this origin) when they do not overlap.
    constexpr X11Rect intersection(const X11Rect& other) const {
        const std::int32_t left = std::max(x, other.x);
        const std::int32_t top = std::max(y, other.y);
        const std::int32_t right = std::min(maxX(), other.maxX());
        const std::int32_t bottom = std::min(maxY(), other.maxY());
        if (right <= left || bottom <= top) {
            return {x, y, 0, 0};
        }
        return {left, top, right - left, bottom - top};
    }

    friend bool operator==(const X11Rect&, const X11Rect&) = default;
};

// Decoration widths the window manager adds around a client (`_NET_FRAME_EXTENTS`).
struct X11FrameExtents {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const X11FrameExtents&, const X11FrameExtents&) = default;
};

struct X11Size {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const X11Size&, const X11Size&) = default;
};

} // namespace sashwright
