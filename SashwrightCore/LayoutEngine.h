#pragma once

#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace sashwright {

// The limits of every window that occupies one slot: the tiled window first, then the
// windows stacked on it.
using SlotLimits = std::vector<SizeLimits>;

// Turns a layout, a window count, an area and the windows' size limits into one rectangle
// per slot. Every rectangle has whole-number coordinates and sizes, so trial layouts of
// the same state always agree exactly.
namespace LayoutEngine {

// The most slots a display has; further windows share them.
inline constexpr int slotCapacity = 4;

// Which side of a rectangle a segment measures.
enum class Dimension { width, height };

// The limits of one slot as the layout reads them: the largest minimum and the largest
// maximum of its occupants in each dimension (0 = none), and how many occupants it has.
struct SlotBounds {
    Size minimum;
    Size maximum;
    int occupants = 0;

    static SlotBounds of(const SlotLimits& limits);
    // Takes in one more occupant. A component that is not a positive number is no limit.
    void add(const SizeLimits& limits);

    friend bool operator==(const SlotBounds&, const SlotBounds&) = default;
};

// The rectangles of a display's slots, at most four, kept in place rather than on the heap:
// the reducer lays out trial arrangements many times for one event.
class TileSet {
public:
    TileSet() = default;
    explicit TileSet(std::size_t count) : count_(count) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Rect& operator[](std::size_t slot) const { return rects_[slot]; }
    Rect& operator[](std::size_t slot) { return rects_[slot]; }
    std::span<Rect> span() { return {rects_.data(), count_}; }
    const Rect* begin() const { return rects_.data(); }
    const Rect* end() const { return rects_.data() + count_; }
    std::vector<Rect> toVector() const { return {begin(), end()}; }

private:
    std::array<Rect, slotCapacity> rects_{};
    std::size_t count_ = 0;
};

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

// The same for slots whose limits are already reduced to their bounds, one per slot (missing
// slots have no limits).
TileSet tileSet(Layout layout, SideFraction sideFraction, int count, const Rect& area, double gap,
                std::span<const SlotBounds> bounds);

// The largest tile each slot can come out with, whatever the limits of its windows: bending
// the split for limits leaves every other column or row at least half of its share, and the
// last resorts that overlap never make a tile longer than the whole area. A window whose
// minimum exceeds its slot's largest tile does not fit there in any arrangement of `count`.
// A length that is not a finite number is given as infinity (nothing is known).
std::array<Size, slotCapacity> largestTiles(Layout layout, SideFraction sideFraction, int count,
                                            const Rect& area, double gap);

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
