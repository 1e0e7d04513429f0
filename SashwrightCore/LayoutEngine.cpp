#include "SashwrightCore/LayoutEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace sashwright::LayoutEngine {

namespace {

constexpr int capacity = 4;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Beyond this, doubles no longer hold every whole number; no screen is that long.
constexpr double largestWhole = 9007199254740992.0; // 2^53

// Working storage for one value per segment or slot. The reducer lays out trial states
// many times per event, so the common case (a display's four slots at most) stays off the
// heap; the engine's steps still accept any number.
template <typename T>
class Scratch {
public:
    explicit Scratch(std::size_t size) : size_(size) {
        if (size > local_.size()) {
            heap_.resize(size);
        }
    }
    std::span<T> values() {
        return size_ > local_.size() ? std::span<T>(heap_) : std::span<T>(local_.data(), size_);
    }

private:
    std::array<T, capacity> local_{};
    std::vector<T> heap_;
    std::size_t size_;
};

double positiveOrZero(double value) {
    return value > 0 ? value : 0;
}

double clamp(double value, double lower, double upper) {
    return std::min(upper, std::max(lower, value));
}

template <typename Values>
double sum(const Values& values) {
    double total = 0;
    for (double value : values) {
        total += value;
    }
    return total;
}

// Splits `available` into whole lengths; the remainder goes to the last part.
void equalSplit(double available, std::span<double> lengths) {
    if (lengths.empty()) {
        return;
    }
    const double share = std::floor(available / static_cast<double>(lengths.size()));
    std::fill(lengths.begin(), lengths.end(), share);
    lengths.back() = available - share * static_cast<double>(lengths.size() - 1);
}

void consecutive(std::span<const double> lengths, double gap, std::span<Span> spans) {
    double offset = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        spans[i] = {offset, lengths[i]};
        offset += lengths[i] + gap;
    }
}

const SlotLimits& limitsOf(std::span<const SlotLimits> limits, int slot) {
    static const SlotLimits none;
    return slot >= 0 && static_cast<std::size_t>(slot) < limits.size()
               ? limits[static_cast<std::size_t>(slot)]
               : none;
}

SegmentLimits segmentOf(std::span<const SlotLimits> limits, const Group& slots, Dimension dimension) {
    SegmentLimits segment;
    for (int slot : slots) {
        const auto occupant = SegmentLimits::from(limitsOf(limits, slot), dimension);
        segment.minimum = std::max(segment.minimum, occupant.minimum);
        segment.maximum = std::max(segment.maximum, occupant.maximum);
    }
    return segment;
}

bool fitInto(std::span<const double> proposed, double total, std::span<const SegmentLimits> limits,
             std::span<double> result) {
    const auto limitOf = [&](std::size_t j) { return j < limits.size() ? limits[j] : SegmentLimits{}; };
    const std::size_t count = proposed.size();
    bool limited = false;
    for (std::size_t j = 0; j < count; ++j) {
        limited = limited || limitOf(j).minimum > 0 || limitOf(j).maximum > 0;
    }
    if (!limited) {
        std::copy(proposed.begin(), proposed.end(), result.begin());
        return true;
    }

    // A segment never shrinks below half of what it was offered.
    Scratch<double> lowerBounds(count);
    Scratch<double> upperBounds(count);
    const auto lower = lowerBounds.values();
    const auto upper = upperBounds.values();
    for (std::size_t j = 0; j < count; ++j) {
        lower[j] = std::max(std::ceil(positiveOrZero(limitOf(j).minimum)), std::ceil(0.5 * proposed[j]));
    }
    if (!(sum(lower) <= total)) {
        return false;
    }
    for (std::size_t j = 0; j < count; ++j) {
        const double maximum = limitOf(j).maximum;
        upper[j] = maximum > 0 ? std::max(lower[j], std::floor(maximum)) : infinity;
    }
    // Maximums that cannot fill the length are dropped: the tiles must still cover it.
    if (sum(upper) < total) {
        std::fill(upper.begin(), upper.end(), infinity);
    }

    const auto lengthAt = [&](std::size_t j, double shift) {
        return clamp(proposed[j] + shift, lower[j], upper[j]);
    };
    const auto totalAt = [&](double shift) {
        double length = 0;
        for (std::size_t j = 0; j < count; ++j) {
            length += lengthAt(j, shift);
        }
        return length;
    };

    // The largest whole common shift whose clamped lengths still fit into the total; the
    // sum grows with the shift, so bisection finds it.
    double shift = -total;
    if (total > 0) {
        auto low = static_cast<std::int64_t>(std::ceil(-std::min(total, largestWhole)));
        auto high = static_cast<std::int64_t>(std::floor(std::min(total, largestWhole)));
        while (low < high) {
            const std::int64_t mid = low + (high - low + 1) / 2;
            if (totalAt(static_cast<double>(mid)) <= total) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        shift = static_cast<double>(low);
    }

    for (std::size_t j = 0; j < count; ++j) {
        result[j] = lengthAt(j, shift);
    }
    double remainder = total - sum(result);
    for (std::size_t j = count; j-- > 0 && remainder > 0;) {
        const double add = std::min(upper[j] - result[j], remainder);
        result[j] += add;
        remainder -= add;
    }
    return true;
}

bool overlapInto(double length, double gap, std::span<const SegmentLimits> limits, std::span<Span> spans) {
    const std::size_t count = limits.size();
    if (count < 2) {
        return false;
    }
    const double n = static_cast<double>(count);
    const double share = std::ceil(positiveOrZero(length - (n - 1) * gap) / (2 * n));
    Scratch<double> sizeValues(count);
    const auto sizes = sizeValues.values();
    for (std::size_t k = 0; k < count; ++k) {
        sizes[k] = std::max(share, std::ceil(positiveOrZero(limits[k].minimum)));
        if (!std::isfinite(sizes[k])) {
            return false;
        }
    }
    const double overlap = (sum(sizes) - length) / (n - 1);

    // Every segment keeps at least half of itself visible; inner ones overlap on both sides.
    if (!(overlap <= 0.5 * sizes.front()) || !(overlap <= 0.5 * sizes.back())) {
        return false;
    }
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (!(2 * overlap <= 0.5 * sizes[k])) {
            return false;
        }
    }

    double running = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const bool last = k + 1 == count;
        spans[k] = {last ? length - sizes[k] : std::round(running), sizes[k]};
        running += sizes[k] - overlap;
    }
    return true;
}

// The spans of segments sharing `length`: fitted to their limits when possible, else
// overlapping when allowed, else the proposal as it stands.
void spansAlong(std::span<const double> proposed, double length, double gap,
                std::span<const SegmentLimits> limits, bool overlap, std::span<Span> spans) {
    const double available = positiveOrZero(length - static_cast<double>(proposed.size() - 1) * gap);
    Scratch<double> fittedValues(proposed.size());
    if (fitInto(proposed, available, limits, fittedValues.values())) {
        consecutive(fittedValues.values(), gap, spans);
    } else if (!overlap || !overlapInto(length, gap, limits, spans)) {
        consecutive(proposed, gap, spans);
    }
}

// `transposed` reads every limit with width and height exchanged, for layouts computed in
// a transposed frame.
void placeInto(std::span<const Group> groups, std::span<const double> widths, const Rect& rect, double gap,
               std::span<const SlotLimits> limits, bool transposed, bool overlap, std::span<Rect> result) {
    std::fill(result.begin(), result.end(), rect);
    if (groups.empty()) {
        return;
    }
    const auto across = transposed ? Dimension::height : Dimension::width;
    const auto down = transposed ? Dimension::width : Dimension::height;

    const std::size_t columnCount = groups.size();
    Scratch<SegmentLimits> columnLimits(columnCount);
    for (std::size_t j = 0; j < columnCount; ++j) {
        columnLimits.values()[j] = segmentOf(limits, groups[j], across);
    }
    Scratch<double> proposedWidths(columnCount);
    if (widths.size() == columnCount) {
        std::copy(widths.begin(), widths.end(), proposedWidths.values().begin());
    } else {
        equalSplit(positiveOrZero(rect.width() - static_cast<double>(columnCount - 1) * gap),
                   proposedWidths.values());
    }
    Scratch<Span> columns(columnCount);
    spansAlong(proposedWidths.values(), rect.width(), gap, columnLimits.values(), overlap, columns.values());

    for (std::size_t j = 0; j < columnCount; ++j) {
        const auto& group = groups[j];
        const std::size_t rowCount = group.size();
        if (rowCount == 0) {
            continue;
        }
        Scratch<SegmentLimits> rowLimits(rowCount);
        for (std::size_t i = 0; i < rowCount; ++i) {
            rowLimits.values()[i] = SegmentLimits::from(limitsOf(limits, group[i]), down);
        }
        Scratch<double> proposedHeights(rowCount);
        equalSplit(positiveOrZero(rect.height() - static_cast<double>(rowCount - 1) * gap),
                   proposedHeights.values());
        Scratch<Span> rows(rowCount);
        spansAlong(proposedHeights.values(), rect.height(), gap, rowLimits.values(), overlap, rows.values());

        const auto column = columns.values()[j];
        for (std::size_t i = 0; i < rowCount; ++i) {
            const int slot = group[i];
            if (slot < 0 || static_cast<std::size_t>(slot) >= result.size()) {
                continue;
            }
            const auto row = rows.values()[i];
            result[static_cast<std::size_t>(slot)] =
                Rect(rect.minX() + column.offset, rect.minY() + row.offset, column.length, row.length);
        }
    }
}

bool fitSpan(std::span<const Rect> rects, std::span<const SlotLimits> limits) {
    for (std::size_t k = 0; k < rects.size() && k < limits.size(); ++k) {
        for (const auto& windowLimits : limits[k]) {
            // Written so that a minimum that is not a number never counts as a misfit.
            if (windowLimits.minimum.width > rects[k].width() + Size::fitTolerance ||
                windowLimits.minimum.height > rects[k].height() + Size::fitTolerance) {
                return false;
            }
        }
    }
    return true;
}

Rect transposed(const Rect& rect) {
    return Rect(rect.minY(), rect.minX(), rect.height(), rect.width());
}

// The fixed group tables, indexed by the number of slots. Built on first use, so that
// layouts computed while other files initialise find them ready.
using GroupTable = std::array<std::vector<Group>, capacity + 1>;

const GroupTable& columnGroups() {
    static const GroupTable table{{{}, {{0}}, {{0}, {1}}, {{0}, {1}, {2}}, {{0}, {1}, {2}, {3}}}};
    return table;
}

const GroupTable& rowGroups() {
    static const GroupTable table{{{}, {{0}}, {{0, 1}}, {{0, 1, 2}}, {{0, 1, 2, 3}}}};
    return table;
}

const GroupTable& sideGroups() {
    static const GroupTable table{{{}, {{0}}, {{0}, {1}}, {{0}, {1, 2}}, {{0}, {1, 2, 3}}}};
    return table;
}

// With four windows the tiles run clockwise from the top left.
const GroupTable& gridGroups() {
    static const GroupTable table{{{}, {{0}}, {{0}, {1}}, {{0}, {1, 2}}, {{0, 3}, {1, 2}}}};
    return table;
}

double mainShare(SideFraction fraction, double length) {
    switch (fraction) {
    case SideFraction::half:
        return std::floor(length * 1 / 2);
    case SideFraction::threeFifths:
        return std::floor(length * 3 / 5);
    case SideFraction::twoThirds:
        return std::floor(length * 2 / 3);
    }
    return std::floor(length / 2);
}

} // namespace

SegmentLimits SegmentLimits::from(const SlotLimits& limits, Dimension dimension) {
    SegmentLimits segment;
    const bool alongWidth = dimension == Dimension::width;
    for (const auto& windowLimits : limits) {
        const double minimum = alongWidth ? windowLimits.minimum.width : windowLimits.minimum.height;
        const double maximum = alongWidth ? windowLimits.maximum.width : windowLimits.maximum.height;
        // Written so that a component that is not a number never counts as a limit.
        if (minimum > segment.minimum) {
            segment.minimum = minimum;
        }
        if (maximum > segment.maximum) {
            segment.maximum = maximum;
        }
    }
    return segment;
}

double roundedGap(double gap) {
    return gap > 0 ? std::round(gap) : 0;
}

Rect inner(const Rect& area, double gap) {
    const double g = roundedGap(gap);
    const double x = std::ceil(area.minX() + g);
    const double y = std::ceil(area.minY() + g);
    const double width = positiveOrZero(std::floor(area.maxX() - g) - x);
    const double height = positiveOrZero(std::floor(area.maxY() - g) - y);
    return Rect(x, y, width, height);
}

std::vector<Rect> tiles(Layout layout, SideFraction sideFraction, int count, const Rect& area, double gap,
                        const std::vector<SlotLimits>& limits) {
    if (count < 1) {
        return {};
    }
    const int n = std::min(count, capacity);
    const auto slotCount = static_cast<std::size_t>(n);
    const std::span<const SlotLimits> slotLimits(limits.data(), std::min(limits.size(), slotCount));
    const double g = roundedGap(gap);
    const Rect plain = inner(area, gap);
    std::vector<Rect> result(slotCount);

    if (layout == Layout::columns || layout == Layout::rows) {
        const auto& groups = layout == Layout::columns ? columnGroups()[slotCount] : rowGroups()[slotCount];
        placeInto(groups, {}, plain, g, slotLimits, false, false, result);
        return result;
    }

    // Grid and side turn with the display: on a portrait display their columns become rows.
    const bool portrait = area.width() < area.height();
    const Rect working = portrait ? transposed(plain) : plain;
    const auto arrange = [&](const std::vector<Group>& groups, std::span<const double> widths, bool overlap,
                             std::vector<Rect>& rects) {
        placeInto(groups, widths, working, g, slotLimits, portrait, overlap, rects);
        if (portrait) {
            std::transform(rects.begin(), rects.end(), rects.begin(),
                           [](const Rect& r) { return transposed(r); });
        }
    };

    if (layout == Layout::side) {
        if (n == 1) {
            arrange(sideGroups()[1], {}, false, result);
            return result;
        }
        const double length = positiveOrZero(working.width() - g);
        const double main = mainShare(sideFraction, length);
        const std::array<double, 2> widths{main, length - main};
        arrange(sideGroups()[slotCount], widths, false, result);
        return result;
    }

    arrange(gridGroups()[slotCount], {}, false, result);
    // Stacked windows share their slot's frame whatever happens, so bending the grid
    // cannot help them; the alternatives are only for slots that hold one window each.
    const bool stacked = std::any_of(slotLimits.begin(), slotLimits.end(),
                                     [](const SlotLimits& slot) { return slot.size() > 1; });
    if ((count != 2 && count != 3) || stacked || fitSpan(result, slotLimits)) {
        return result;
    }
    struct Candidate {
        const std::vector<Group>& groups;
        bool overlap;
    };
    const std::array<Candidate, 3> candidates{
        {{columnGroups()[3], false}, {gridGroups()[slotCount], true}, {columnGroups()[3], true}}};
    std::vector<Rect> rects(slotCount);
    for (const auto& candidate : candidates) {
        // Three columns are an alternative only for three windows.
        if (candidate.groups.size() == 3 && count != 3) {
            continue;
        }
        arrange(candidate.groups, {}, candidate.overlap, rects);
        if (fitSpan(rects, slotLimits)) {
            return rects;
        }
    }
    return result;
}

std::vector<Rect> place(const std::vector<Group>& groups, const std::optional<std::vector<double>>& widths,
                        const Rect& rect, double gap, const std::vector<SlotLimits>& limits, bool overlap) {
    std::vector<Rect> result(limits.size());
    const std::span<const double> givenWidths = widths && widths->size() == groups.size()
                                                    ? std::span<const double>(*widths)
                                                    : std::span<const double>();
    placeInto(groups, givenWidths, rect, gap, limits, false, overlap, result);
    return result;
}

std::optional<std::vector<double>> fitted(const std::vector<double>& proposed, double total,
                                          const std::vector<SegmentLimits>& limits) {
    std::vector<double> result(proposed.size());
    if (!fitInto(proposed, total, limits, result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::vector<Span>> overlapped(double length, double gap,
                                            const std::vector<SegmentLimits>& limits) {
    std::vector<Span> spans(limits.size());
    if (!overlapInto(length, gap, limits, spans)) {
        return std::nullopt;
    }
    return spans;
}

bool fit(const std::vector<Rect>& rects, const std::vector<SlotLimits>& limits) {
    return fitSpan(rects, limits);
}

} // namespace sashwright::LayoutEngine
