#pragma once

#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"

#include <optional>
#include <vector>

namespace sashwright {

// The limits of every window that occupies one slot: the tiled window first, then the
// windows stacked on it.
using SlotLimits = std::vector<SizeLimits>;

// Turns a layout, a window count, an area and the windows' size limits into one rectangle
// per slot. Every rectangle has whole-number coordinates and sizes, so trial layouts of
// the same state always agree exactly.
namespace LayoutEngine {

// Which side of a rectangle a segment measures.
enum class Dimension { width, height };

// What one segment (a column, or one tile within a column) needs along one dimension:
// the largest minimum and the largest maximum of its occupants, 0 meaning none.
struct SegmentLimits {
    double minimum = 0;
    double maximum = 0;

    static SegmentLimits from(const SlotLimits& limits, Dimension dimension);

    friend bool operator==(const SegmentLimits&, const SegmentLimits&) = default;
};

// Where a segment starts, measured from the start of the length it shares, and how long it is.
struct Span {
    double offset = 0;
    double length = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

// A column of slots, listed top to bottom; a layout is a list of columns, left to right.
using Group = std::vector<int>;

// The gap as laid out: whole points, halves rounded away from zero; negative gaps are 0.
double roundedGap(double gap);

// The area less the gap on all four sides, snapped inwards to whole points; never of
// negative size.
Rect inner(const Rect& area, double gap);

// The slot rectangles of a display: one per slot, at most four, in slot order.
// `limits` may be shorter than the number of slots; missing slots have no limits.
std::vector<Rect> tiles(Layout layout, SideFraction sideFraction, int count, const Rect& area, double gap,
                        const std::vector<SlotLimits>& limits = {});

// Lays `groups` out as columns of `rect`, one rectangle per entry of `limits`. Without
// `widths` the columns share the width equally. With `overlap`, columns or rows whose
// minimums cannot be met side by side may overlap their neighbours.
std::vector<Rect> place(const std::vector<Group>& groups, const std::optional<std::vector<double>>& widths,
                        const Rect& rect, double gap, const std::vector<SlotLimits>& limits, bool overlap);

// Bends the proposed lengths so that each segment honours its limits while together they
// still fill `total`; absent when the minimums cannot be met.
std::optional<std::vector<double>> fitted(const std::vector<double>& proposed, double total,
                                          const std::vector<SegmentLimits>& limits);

// The last resort when minimums exceed the space: segments that overlap their neighbours
// by the same amount, each keeping at least half of itself visible; absent when that is
// not possible.
std::optional<std::vector<Span>> overlapped(double length, double gap,
                                            const std::vector<SegmentLimits>& limits);

// Whether every rectangle is at least as large as the minimum of each window of its slot,
// within the fit tolerance. Maximums are not checked.
bool fit(const std::vector<Rect>& rects, const std::vector<SlotLimits>& limits);

} // namespace LayoutEngine

} // namespace sashwright

template <>
struct std::hash<sashwright::LayoutEngine::SegmentLimits> {
    std::size_t operator()(const sashwright::LayoutEngine::SegmentLimits& s) const noexcept {
        return sashwright::detail::hashCombine(std::hash<double>{}(s.minimum),
                                               std::hash<double>{}(s.maximum));
    }
};

template <>
struct std::hash<sashwright::LayoutEngine::Span> {
    std::size_t operator()(const sashwright::LayoutEngine::Span& s) const noexcept {
        return sashwright::detail::hashCombine(std::hash<double>{}(s.offset), std::hash<double>{}(s.length));
    }
};
