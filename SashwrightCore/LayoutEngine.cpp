#include "SashwrightCore/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace sashwright::LayoutEngine {

namespace {

constexpr int capacity = 4;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Beyond this, doubles no longer hold every whole number; no screen is that long.
constexpr double largestWhole = 9007199254740992.0; // 2^53

double positiveOrZero(double value) {
    return value > 0 ? value : 0;
}

double clamp(double value, double lower, double upper) {
    return std::min(upper, std::max(lower, value));
}

double sum(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// Splits `available` into `parts` whole lengths; the remainder goes to the last part.
std::vector<double> equalSplit(double available, std::size_t parts) {
    if (parts == 0) {
        return {};
    }
    const double share = std::floor(available / static_cast<double>(parts));
    std::vector<double> lengths(parts, share);
    lengths.back() = available - share * static_cast<double>(parts - 1);
    return lengths;
}

std::vector<Span> consecutive(const std::vector<double>& lengths, double gap) {
    std::vector<Span> spans;
    spans.reserve(lengths.size());
    double offset = 0;
    for (double length : lengths) {
        spans.push_back({offset, length});
        offset += length + gap;
    }
    return spans;
}

// The spans of segments sharing `length`: fitted to their limits when possible, else
// overlapping when allowed, else the proposal as it stands.
std::vector<Span> spansAlong(const std::vector<double>& proposed, double length, double gap,
                             const std::vector<SegmentLimits>& limits, bool overlap) {
    const double available = positiveOrZero(length - static_cast<double>(proposed.size() - 1) * gap);
    if (auto lengths = fitted(proposed, available, limits)) {
        return consecutive(*lengths, gap);
    }
    if (overlap) {
        if (auto spans = overlapped(length, gap, limits)) {
            return *spans;
        }
    }
    return consecutive(proposed, gap);
}

const SlotLimits& limitsOf(const std::vector<SlotLimits>& limits, int slot) {
    static const SlotLimits none;
    return slot >= 0 && static_cast<std::size_t>(slot) < limits.size()
               ? limits[static_cast<std::size_t>(slot)]
               : none;
}

Rect transposed(const Rect& rect) {
    return Rect(rect.minY(), rect.minX(), rect.height(), rect.width());
}

Size transposed(const Size& size) {
    return Size{size.height, size.width};
}

std::vector<SlotLimits> transposed(std::vector<SlotLimits> limits) {
    for (auto& slot : limits) {
        for (auto& windowLimits : slot) {
            windowLimits.minimum = transposed(windowLimits.minimum);
            windowLimits.maximum = transposed(windowLimits.maximum);
        }
    }
    return limits;
}

std::vector<Rect> transposed(std::vector<Rect> rects) {
    for (auto& rect : rects) {
        rect = transposed(rect);
    }
    return rects;
}

std::vector<Group> singleColumns(int count) {
    std::vector<Group> groups;
    for (int slot = 0; slot < count; ++slot) {
        groups.push_back({slot});
    }
    return groups;
}

Group allSlots(int count) {
    Group group;
    for (int slot = 0; slot < count; ++slot) {
        group.push_back(slot);
    }
    return group;
}

std::vector<Group> gridGroups(int count) {
    switch (count) {
    case 1:
        return {{0}};
    case 2:
        return {{0}, {1}};
    case 3:
        return {{0}, {1, 2}};
    default:
        // Clockwise from the top left.
        return {{0, 3}, {1, 2}};
    }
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

bool hasStackedWindows(const std::vector<SlotLimits>& limits) {
    return std::any_of(limits.begin(), limits.end(), [](const SlotLimits& slot) { return slot.size() > 1; });
}

} // namespace

SegmentLimits SegmentLimits::from(const SlotLimits& limits, Dimension dimension) {
    SegmentLimits segment;
    for (const auto& windowLimits : limits) {
        const bool alongWidth = dimension == Dimension::width;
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
    std::vector<SlotLimits> slotLimits(static_cast<std::size_t>(n));
    for (int slot = 0; slot < n; ++slot) {
        slotLimits[static_cast<std::size_t>(slot)] = limitsOf(limits, slot);
    }
    const double g = roundedGap(gap);
    const Rect plain = inner(area, gap);

    if (layout == Layout::columns) {
        return place(singleColumns(n), std::nullopt, plain, g, slotLimits, false);
    }
    if (layout == Layout::rows) {
        return place({allSlots(n)}, std::nullopt, plain, g, slotLimits, false);
    }

    // Grid and side turn with the display: on a portrait display their columns become rows.
    const bool portrait = area.width() < area.height();
    const Rect working = portrait ? transposed(plain) : plain;
    const std::vector<SlotLimits> workingLimits = portrait ? transposed(slotLimits) : slotLimits;
    const auto arranged = [&](const std::vector<Group>& groups,
                              const std::optional<std::vector<double>>& widths, bool overlap) {
        auto rects = place(groups, widths, working, g, workingLimits, overlap);
        return portrait ? transposed(std::move(rects)) : rects;
    };

    if (layout == Layout::side) {
        if (n == 1) {
            return arranged({{0}}, std::nullopt, false);
        }
        const double length = positiveOrZero(working.width() - g);
        const double main = mainShare(sideFraction, length);
        Group others = allSlots(n);
        others.erase(others.begin());
        return arranged({{0}, others}, std::vector<double>{main, length - main}, false);
    }

    const auto grid = arranged(gridGroups(n), std::nullopt, false);
    // Stacked windows share their slot's frame whatever happens, so bending the grid
    // cannot help them; the alternatives are only for slots that hold one window each.
    if ((count != 2 && count != 3) || hasStackedWindows(slotLimits) || fit(grid, slotLimits)) {
        return grid;
    }
    std::vector<std::pair<std::vector<Group>, bool>> candidates;
    if (count == 3) {
        candidates.push_back({singleColumns(3), false});
    }
    candidates.push_back({gridGroups(n), true});
    if (count == 3) {
        candidates.push_back({singleColumns(3), true});
    }
    for (const auto& [groups, overlap] : candidates) {
        auto rects = arranged(groups, std::nullopt, overlap);
        if (fit(rects, slotLimits)) {
            return rects;
        }
    }
    return grid;
}

std::vector<Rect> place(const std::vector<Group>& groups, const std::optional<std::vector<double>>& widths,
                        const Rect& rect, double gap, const std::vector<SlotLimits>& limits, bool overlap) {
    std::vector<Rect> result(limits.size(), rect);
    if (groups.empty()) {
        return result;
    }

    std::vector<SegmentLimits> columnLimits;
    for (const auto& group : groups) {
        SlotLimits occupants;
        for (int slot : group) {
            const auto& slotLimits = limitsOf(limits, slot);
            occupants.insert(occupants.end(), slotLimits.begin(), slotLimits.end());
        }
        columnLimits.push_back(SegmentLimits::from(occupants, Dimension::width));
    }
    const double availableWidth = positiveOrZero(rect.width() - static_cast<double>(groups.size() - 1) * gap);
    const auto proposedWidths =
        widths && widths->size() == groups.size() ? *widths : equalSplit(availableWidth, groups.size());
    const auto columns = spansAlong(proposedWidths, rect.width(), gap, columnLimits, overlap);

    for (std::size_t j = 0; j < groups.size() && j < columns.size(); ++j) {
        const auto& group = groups[j];
        if (group.empty()) {
            continue;
        }
        std::vector<SegmentLimits> rowLimits;
        for (int slot : group) {
            rowLimits.push_back(SegmentLimits::from(limitsOf(limits, slot), Dimension::height));
        }
        const double availableHeight =
            positiveOrZero(rect.height() - static_cast<double>(group.size() - 1) * gap);
        const auto rows =
            spansAlong(equalSplit(availableHeight, group.size()), rect.height(), gap, rowLimits, overlap);
        for (std::size_t i = 0; i < group.size() && i < rows.size(); ++i) {
            const int slot = group[i];
            if (slot < 0 || static_cast<std::size_t>(slot) >= result.size()) {
                continue;
            }
            result[static_cast<std::size_t>(slot)] =
                Rect(rect.minX() + columns[j].offset, rect.minY() + rows[i].offset, columns[j].length,
                     rows[i].length);
        }
    }
    return result;
}

std::optional<std::vector<double>> fitted(const std::vector<double>& proposed, double total,
                                          const std::vector<SegmentLimits>& limits) {
    const auto limitOf = [&](std::size_t j) { return j < limits.size() ? limits[j] : SegmentLimits{}; };
    const std::size_t count = proposed.size();
    bool limited = false;
    for (std::size_t j = 0; j < count; ++j) {
        limited = limited || limitOf(j).minimum > 0 || limitOf(j).maximum > 0;
    }
    if (!limited) {
        return proposed;
    }

    // A segment never shrinks below half of what it was offered.
    std::vector<double> lower(count);
    for (std::size_t j = 0; j < count; ++j) {
        lower[j] = std::max(std::ceil(positiveOrZero(limitOf(j).minimum)), std::ceil(0.5 * proposed[j]));
    }
    if (!(sum(lower) <= total)) {
        return std::nullopt;
    }
    std::vector<double> upper(count, infinity);
    for (std::size_t j = 0; j < count; ++j) {
        if (limitOf(j).maximum > 0) {
            upper[j] = std::max(lower[j], std::floor(limitOf(j).maximum));
        }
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

    std::vector<double> result(count);
    for (std::size_t j = 0; j < count; ++j) {
        result[j] = lengthAt(j, shift);
    }
    double remainder = total - sum(result);
    for (std::size_t j = count; j-- > 0 && remainder > 0;) {
        const double add = std::min(upper[j] - result[j], remainder);
        result[j] += add;
        remainder -= add;
    }
    return result;
}

std::optional<std::vector<Span>> overlapped(double length, double gap,
                                            const std::vector<SegmentLimits>& limits) {
    const std::size_t count = limits.size();
    if (count < 2) {
        return std::nullopt;
    }
    const double n = static_cast<double>(count);
    const double share = std::ceil(positiveOrZero(length - (n - 1) * gap) / (2 * n));
    std::vector<double> sizes(count);
    for (std::size_t k = 0; k < count; ++k) {
        sizes[k] = std::max(share, std::ceil(positiveOrZero(limits[k].minimum)));
        if (!std::isfinite(sizes[k])) {
            return std::nullopt;
        }
    }
    const double overlap = (sum(sizes) - length) / (n - 1);

    // Every segment keeps at least half of itself visible; inner ones overlap on both sides.
    if (!(overlap <= 0.5 * sizes.front()) || !(overlap <= 0.5 * sizes.back())) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (!(2 * overlap <= 0.5 * sizes[k])) {
            return std::nullopt;
        }
    }

    std::vector<Span> spans;
    double running = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const bool last = k + 1 == count;
        spans.push_back({last ? length - sizes[k] : std::round(running), sizes[k]});
        running += sizes[k] - overlap;
    }
    return spans;
}

bool fit(const std::vector<Rect>& rects, const std::vector<SlotLimits>& limits) {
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

} // namespace sashwright::LayoutEngine
