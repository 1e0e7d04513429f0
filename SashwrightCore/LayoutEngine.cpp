#include "SashwrightCore/LayoutEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace sashwright::LayoutEngine {

namespace {

constexpr std::size_t capacity = slotCapacity;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Beyond this, doubles no longer hold every whole number; no screen is that long.
constexpr double largestWhole = 9007199254740992.0; // 2^53

// Working storage for one value per segment or slot. The reducer lays out trial states
// many times per event, so the common case (a display's four slots at most) stays off the
// heap; the engine's steps still accept any number.
template <typename T, std::size_t Local = capacity>
class Scratch {
public:
    explicit Scratch(std::size_t size) {
        if (size > Local) {
            heap_.resize(size);
            values_ = heap_;
        } else {
            values_ = std::span<T>(local_.data(), size);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Every value is written before it is read.
    std::span<T> values() const { return values_; }

private:
    std::array<T, Local> local_;
    std::vector<T> heap_;
    std::span<T> values_;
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

SegmentLimits along(const SlotBounds& bounds, Dimension dimension) {
    return dimension == Dimension::width ? SegmentLimits{bounds.minimum.width, bounds.maximum.width}
                                         : SegmentLimits{bounds.minimum.height, bounds.maximum.height};
}

// The limits of a slot along one dimension; none for a slot without bounds.
SegmentLimits alongSlot(std::span<const SlotBounds> bounds, int slot, Dimension dimension) {
    return slot >= 0 && static_cast<std::size_t>(slot) < bounds.size()
               ? along(bounds[static_cast<std::size_t>(slot)], dimension)
               : SegmentLimits{};
}

SegmentLimits segmentOf(std::span<const SlotBounds> bounds, const Group& slots, Dimension dimension) {
    SegmentLimits segment;
    for (int slot : slots) {
        const auto occupant = alongSlot(bounds, slot, dimension);
        segment.minimum = std::max(segment.minimum, occupant.minimum);
        segment.maximum = std::max(segment.maximum, occupant.maximum);
    }
    return segment;
}

// The largest whole number in [low, high] that `fits`, or `low` when none does; `fits`
// holds up to some number and not beyond it.
template <typename Fits>
double largestFitting(double low, double high, const Fits& fits) {
    auto lowest = static_cast<std::int64_t>(low);
    auto highest = static_cast<std::int64_t>(high);
    while (lowest < highest) {
        const std::int64_t mid = lowest + (highest - lowest + 1) / 2;
        if (fits(static_cast<double>(mid))) {
            lowest = mid;
        } else {
            highest = mid - 1;
        }
    }
    return static_cast<double>(lowest);
}

// Where the clamped sum of the shifted lengths reaches `total`: the largest shift at which
// it is still no more than `total` (+infinity when it never exceeds it). The sum grows with
// the shift, linearly between the shifts at which a segment leaves its lower bound or
// reaches its upper one, so it is followed from bend to bend to the piece that crosses.
double crossing(std::span<const double> proposed, std::span<const double> lower,
                std::span<const double> upper, double total) {
    struct Bend {
        double at;
        // The length the segment adds from here on: its proposal and one more for every
        // point of shift when it leaves its lower bound; the reverse at its upper one.
        double base;
        double slope;
    };
    Scratch<Bend, 2 * capacity> bendValues(2 * proposed.size());
    const auto bends = bendValues.values();
    std::size_t count = 0;
    double base = 0; // below every bend, each segment stays at its lower bound
    double slope = 0;
    for (std::size_t j = 0; j < proposed.size(); ++j) {
        base += lower[j];
        bends[count++] = {lower[j] - proposed[j], proposed[j] - lower[j], 1};
        if (upper[j] < infinity) {
            bends[count++] = {upper[j] - proposed[j], upper[j] - proposed[j], -1};
        }
    }
    // In order of position, by insertion: there are a handful of bends, and a stable order
    // keeps a segment's lower bend before its upper one where the two meet.
    for (std::size_t k = 1; k < count; ++k) {
        const Bend bend = bends[k];
        std::size_t i = k;
        for (; i > 0 && bend.at < bends[i - 1].at; --i) {
            bends[i] = bends[i - 1];
        }
        bends[i] = bend;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const Bend& bend = bends[k];
        if (base + slope * bend.at > total) {
            break;
        }
        base += bend.base;
        slope += bend.slope;
    }
    // The piece that crosses rises with `slope`; a flat one never crosses.
    return slope > 0 ? (total - base) / slope : infinity;
}

bool fitInto(std::span<const double> proposed, double total, std::span<const SegmentLimits> limits,
             std::span<double> result) {
    const std::size_t count = proposed.size();
    const auto limitOf = [&](std::size_t j) { return j < limits.size() ? limits[j] : SegmentLimits{}; };
    const bool limited = std::any_of(
        limits.begin(), limits.begin() + static_cast<std::ptrdiff_t>(std::min(count, limits.size())),
        [](const SegmentLimits& l) { return l.minimum > 0 || l.maximum > 0; });
    if (!limited) {
        std::copy(proposed.begin(), proposed.end(), result.begin());
        return true;
    }

    // A segment never shrinks below half of what it was offered.
    Scratch<double> lowerBounds(count);
    Scratch<double> upperBounds(count);
    const auto lower = lowerBounds.values();
    const auto upper = upperBounds.values();
    double lowerTotal = 0;
    for (std::size_t j = 0; j < count; ++j) {
        lower[j] = std::max(std::ceil(positiveOrZero(limitOf(j).minimum)), std::ceil(0.5 * proposed[j]));
        lowerTotal += lower[j];
    }
    if (!(lowerTotal <= total)) {
        return false;
    }
    // A single segment offered the whole length keeps it: within its bounds, no shift can
    // make it shorter without leaving length unused, nor longer.
    if (count == 1 && proposed[0] == total) {
        result[0] = total;
        return true;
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

    // The largest whole common shift in [-total, total] whose clamped lengths still fit
    // into the total, or -total when none does. The sum grows with the shift, so the
    // answer is the one shift that fits while the next does not.
    double shift = -total;
    if (total > 0) {
        const double low = std::ceil(-std::min(total, largestWhole));
        const double high = std::floor(std::min(total, largestWhole));
        const auto fits = [&](double at) { return totalAt(at) <= total; };
        const auto isAnswer = [&](double at) {
            return (at == low || fits(at)) && (at == high || !fits(at + 1));
        };
        shift = std::clamp(std::floor(crossing(proposed, lower, upper, total)), low, high);
        // The crossing is exact for whole lengths; should rounding put it off for others,
        // bisection finds the answer.
        if (!isAnswer(shift)) {
            shift = largestFitting(low, high, fits);
        }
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
               std::span<const SlotBounds> bounds, bool transposed, bool overlap, std::span<Rect> result) {
    std::fill(result.begin(), result.end(), rect);
    if (groups.empty()) {
        return;
    }
    const auto across = transposed ? Dimension::height : Dimension::width;
    const auto down = transposed ? Dimension::width : Dimension::height;

    const std::size_t columnCount = groups.size();
    Scratch<SegmentLimits> columnLimits(columnCount);
    for (std::size_t j = 0; j < columnCount; ++j) {
        columnLimits.values()[j] = segmentOf(bounds, groups[j], across);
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
            rowLimits.values()[i] = alongSlot(bounds, group[i], down);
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

// Tiles are never of negative size, so the largest minimum of a slot fits exactly when every
// occupant's does.
bool fitSpan(std::span<const Rect> rects, std::span<const SlotBounds> bounds) {
    for (std::size_t k = 0; k < rects.size() && k < bounds.size(); ++k) {
        // Written so that a minimum that is not a number never counts as a misfit.
        if (bounds[k].occupants > 0 && (bounds[k].minimum.width > rects[k].width() + Size::fitTolerance ||
                                        bounds[k].minimum.height > rects[k].height() + Size::fitTolerance)) {
            return false;
        }
    }
    return true;
}

std::vector<SlotBounds> boundsOfEach(const std::vector<SlotLimits>& limits) {
    std::vector<SlotBounds> bounds(limits.size());
    std::transform(limits.begin(), limits.end(), bounds.begin(),
                   [](const SlotLimits& slot) { return SlotBounds::of(slot); });
    return bounds;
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

// How a layout divides its rectangle before any limit bends the split.
struct Plan {
    const std::vector<Group>* groups = nullptr;
    // Column widths the layout fixes itself (the main column of `side`).
    std::array<double, 2> fixedWidths{};
    bool widthsFixed = false;
    // Grid and side turn with the display: on a portrait display their columns become
    // rows, so they are computed with width and height exchanged and turned back.
    bool portrait = false;
    Rect working;

    std::span<const double> widths() const {
        return widthsFixed ? std::span<const double>(fixedWidths) : std::span<const double>();
    }
};

Plan planFor(Layout layout, SideFraction sideFraction, std::size_t slotCount, const Rect& area, double g) {
    Plan plan;
    plan.working = inner(area, g);
    if (layout == Layout::columns || layout == Layout::rows) {
        plan.groups = layout == Layout::columns ? &columnGroups()[slotCount] : &rowGroups()[slotCount];
        return plan;
    }
    plan.portrait = area.width() < area.height();
    if (plan.portrait) {
        plan.working = transposed(plan.working);
    }
    if (layout == Layout::grid) {
        plan.groups = &gridGroups()[slotCount];
        return plan;
    }
    plan.groups = &sideGroups()[slotCount];
    if (slotCount > 1) {
        const double length = positiveOrZero(plan.working.width() - g);
        const double main = mainShare(sideFraction, length);
        plan.fixedWidths = {main, length - main};
        plan.widthsFixed = true;
    }
    return plan;
}

// Turns proposed lengths into the longest each segment can come out of spansAlong without
// overlapping: bending the split for limits leaves every other segment at least half of
// its proposal, and an unbent split keeps the proposal.
void longestAlong(std::span<double> lengths, double length, double gap) {
    const double available = positiveOrZero(length - static_cast<double>(lengths.size() - 1) * gap);
    double halves = 0;
    for (double proposed : lengths) {
        halves += std::ceil(0.5 * proposed);
    }
    for (double& proposed : lengths) {
        proposed = std::max(proposed, available - (halves - std::ceil(0.5 * proposed)));
    }
}

} // namespace

namespace {

// Written so that a component that is not a number never counts as a limit.
void raise(double& bound, double value) {
    if (value > bound) {
        bound = value;
    }
}

} // namespace

void SlotBounds::add(const SizeLimits& limits) {
    raise(minimum.width, limits.minimum.width);
    raise(minimum.height, limits.minimum.height);
    raise(maximum.width, limits.maximum.width);
    raise(maximum.height, limits.maximum.height);
    ++occupants;
}

SlotBounds SlotBounds::of(const SlotLimits& limits) {
    SlotBounds bounds;
    for (const SizeLimits& windowLimits : limits) {
        bounds.add(windowLimits);
    }
    return bounds;
}

SegmentLimits SegmentLimits::from(const SlotLimits& limits, Dimension dimension) {
    return along(SlotBounds::of(limits), dimension);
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
    std::array<SlotBounds, capacity> bounds;
    const std::size_t slots = std::min(limits.size(), capacity);
    std::transform(limits.begin(), limits.begin() + static_cast<std::ptrdiff_t>(slots), bounds.begin(),
                   [](const SlotLimits& slot) { return SlotBounds::of(slot); });
    return tileSet(layout, sideFraction, count, area, gap, std::span(bounds).first(slots)).toVector();
}

TileSet tileSet(Layout layout, SideFraction sideFraction, int count, const Rect& area, double gap,
                std::span<const SlotBounds> bounds) {
    if (count < 1) {
        return {};
    }
    const auto slotCount = std::min(static_cast<std::size_t>(count), capacity);
    const std::span<const SlotBounds> slotBounds = bounds.first(std::min(bounds.size(), slotCount));
    const double g = roundedGap(gap);
    const Plan plan = planFor(layout, sideFraction, slotCount, area, g);
    const auto arrange = [&](const std::vector<Group>& groups, std::span<const double> widths, bool overlap,
                             TileSet& rects) {
        placeInto(groups, widths, plan.working, g, slotBounds, plan.portrait, overlap, rects.span());
        if (plan.portrait) {
            std::transform(rects.begin(), rects.end(), rects.span().begin(),
                           [](const Rect& r) { return transposed(r); });
        }
    };

    TileSet result(slotCount);
    arrange(*plan.groups, plan.widths(), false, result);
    if (layout != Layout::grid) {
        return result;
    }
    // Stacked windows share their slot's frame whatever happens, so bending the grid
    // cannot help them; the alternatives are only for slots that hold one window each.
    const bool stacked = std::any_of(slotBounds.begin(), slotBounds.end(),
                                     [](const SlotBounds& slot) { return slot.occupants > 1; });
    if ((count != 2 && count != 3) || stacked || fitSpan(result.span(), slotBounds)) {
        return result;
    }
    struct Candidate {
        const std::vector<Group>& groups;
        bool overlap;
    };
    const std::array<Candidate, 3> candidates{
        {{columnGroups()[3], false}, {gridGroups()[slotCount], true}, {columnGroups()[3], true}}};
    TileSet rects(slotCount);
    for (const auto& candidate : candidates) {
        // Three columns are an alternative only for three windows.
        if (candidate.groups.size() == 3 && count != 3) {
            continue;
        }
        arrange(candidate.groups, {}, candidate.overlap, rects);
        if (fitSpan(rects.span(), slotBounds)) {
            return rects;
        }
    }
    return result;
}

std::array<Size, slotCapacity> largestTiles(Layout layout, SideFraction sideFraction, int count,
                                            const Rect& area, double gap) {
    std::array<Size, slotCapacity> largest{};
    if (count < 1) {
        return largest;
    }
    const auto slotCount = std::min(static_cast<std::size_t>(count), capacity);
    const double g = roundedGap(gap);
    const Plan plan = planFor(layout, sideFraction, slotCount, area, g);
    const Rect& r = plan.working;

    if (layout == Layout::grid && (count == 2 || count == 3)) {
        // The grid's last resorts let a segment run over its neighbours, but never past the
        // whole length.
        std::fill_n(largest.begin(), slotCount, Size{r.width(), r.height()});
    } else {
        const auto& groups = *plan.groups;
        Scratch<double> widths(groups.size());
        if (plan.widthsFixed) {
            std::copy(plan.fixedWidths.begin(), plan.fixedWidths.end(), widths.values().begin());
        } else {
            equalSplit(positiveOrZero(r.width() - static_cast<double>(groups.size() - 1) * g),
                       widths.values());
        }
        longestAlong(widths.values(), r.width(), g);
        for (std::size_t j = 0; j < groups.size(); ++j) {
            Scratch<double> heights(groups[j].size());
            equalSplit(positiveOrZero(r.height() - static_cast<double>(groups[j].size() - 1) * g),
                       heights.values());
            longestAlong(heights.values(), r.height(), g);
            for (std::size_t i = 0; i < groups[j].size(); ++i) {
                largest[static_cast<std::size_t>(groups[j][i])] =
                    Size{widths.values()[j], heights.values()[i]};
            }
        }
    }
    for (std::size_t k = 0; k < slotCount; ++k) {
        Size& size = largest[k];
        if (plan.portrait) {
            std::swap(size.width, size.height);
        }
        // Where the lengths are out of range, nothing is known.
        for (double* length : {&size.width, &size.height}) {
            if (!std::isfinite(*length)) {
                *length = infinity;
            }
        }
    }
    return largest;
}

std::vector<Rect> place(const std::vector<Group>& groups, const std::optional<std::vector<double>>& widths,
                        const Rect& rect, double gap, const std::vector<SlotLimits>& limits, bool overlap) {
    std::vector<Rect> result(limits.size());
    const std::span<const double> givenWidths = widths && widths->size() == groups.size()
                                                    ? std::span<const double>(*widths)
                                                    : std::span<const double>();
    placeInto(groups, givenWidths, rect, gap, boundsOfEach(limits), false, overlap, result);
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
    return fitSpan(rects, boundsOfEach(limits));
}

} // namespace sashwright::LayoutEngine
