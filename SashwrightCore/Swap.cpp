// The user's direct manipulations: swaps, focus mode, focus notes and layout choices.

#include "SashwrightCore/TilingState.h"

#include <cassert>
#include <tuple>

namespace sashwright {

namespace {

struct NeighborCandidate {
    std::size_t index = 0;
    // Between the facing edges; negative when the rectangles overlap.
    double distance = 0;
    // The negated shared span across the move, or 0 when it does not count.
    double overlap = 0;
    // Left edge for vertical moves, top edge for horizontal ones.
    double edge = 0;
};

// Whether `c` lies beyond `s` in the direction, and if so how far and how much they share
// across the move.
std::optional<std::pair<double, double>> reach(const Rect& s, const Rect& c, Direction direction) {
    const double sharedRows = std::min(c.maxY(), s.maxY()) - std::max(c.minY(), s.minY());
    const double sharedColumns = std::min(c.maxX(), s.maxX()) - std::max(c.minX(), s.minX());
    switch (direction) {
    case Direction::left:
        if (c.minX() < s.minX() && c.maxX() < s.maxX()) {
            return std::pair{s.minX() - c.maxX(), sharedRows};
        }
        break;
    case Direction::right:
        if (s.maxX() < c.maxX() && s.minX() < c.minX()) {
            return std::pair{c.minX() - s.maxX(), sharedRows};
        }
        break;
    case Direction::up:
        if (c.minY() < s.minY() && c.maxY() < s.maxY()) {
            return std::pair{s.minY() - c.maxY(), sharedColumns};
        }
        break;
    case Direction::down:
        if (s.minY() < c.minY() && s.maxY() < c.maxY()) {
            return std::pair{c.minY() - s.maxY(), sharedColumns};
        }
        break;
    }
    return std::nullopt;
}

bool isVertical(Direction direction) {
    return direction == Direction::up || direction == Direction::down;
}

bool contains(const Rect& tile, const Point& p) {
    return tile.minX() <= p.x && p.x < tile.maxX() && tile.minY() <= p.y && p.y < tile.maxY();
}

} // namespace

std::optional<std::size_t> TilingState::neighbor(std::size_t source, Direction toward,
                                                 const std::vector<Rect>& rects, bool byOverlap) {
    assert(source < rects.size());
    const Rect& s = rects[source];
    std::optional<NeighborCandidate> best;
    for (std::size_t j = 0; j < rects.size(); ++j) {
        if (j == source) {
            continue;
        }
        const Rect& c = rects[j];
        const auto found = reach(s, c, toward);
        if (!found || found->second <= 0) {
            continue; // the two must overlap across the direction of travel
        }
        const NeighborCandidate candidate{j, found->first, byOverlap ? -found->second : 0,
                                          isVertical(toward) ? c.minX() : c.minY()};
        if (!best || std::tie(candidate.distance, candidate.overlap, candidate.edge) <
                         std::tie(best->distance, best->overlap, best->edge)) {
            best = candidate;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return best->index;
}

std::vector<DisplayIndex> TilingState::swap(const SwapRequest& request) {
    const WindowID window = request.window;
    const std::optional<DisplayIndex> g = displayIndexContaining(window);
    if (!g) {
        return {};
    }
    DisplayState& display = displays[*g];
    const std::optional<int> s = display.slot(window);
    if (!s) {
        return {}; // floating windows have no tile to swap
    }
    // Any swap attempt ends focus mode; if nothing else moves, the display must still be
    // laid out again to show that.
    const bool focusModeWasOn = display.focusModeWindow.has_value();
    display.focusModeWindow.reset();
    const std::vector<DisplayIndex> unchanged =
        focusModeWasOn ? std::vector<DisplayIndex>{*g} : std::vector<DisplayIndex>{};
    const std::vector<Rect> t = tiles(display);

    if (const auto* drop = std::get_if<SwapTarget::Drop>(&request.target.value)) {
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (static_cast<int>(k) != *s && contains(t[k], drop->at)) {
                display.exchange(window, static_cast<int>(k));
                break;
            }
        }
        return {*g}; // laying out again snaps a window dropped nowhere back into place
    }

    if (std::holds_alternative<SwapTarget::Main>(request.target.value)) {
        if (display.windows.front() == window) {
            if (display.windows.size() == 1) {
                return unchanged;
            }
            display.exchange(window, 1); // the main window trades places with the second tile
        } else {
            display.exchange(window, 0);
        }
        return {*g};
    }

    const Direction direction = std::get<SwapTarget::Neighbor>(request.target.value).direction;
    if (const std::optional<std::size_t> k = neighbor(static_cast<std::size_t>(*s), direction, t, false)) {
        display.exchange(window, static_cast<int>(*k));
        return {*g};
    }
    std::vector<Rect> areas;
    areas.reserve(displays.size());
    for (const DisplayState& d : displays) {
        areas.push_back(d.display.usableArea);
    }
    if (const std::optional<std::size_t> k = neighbor(*g, direction, areas, true)) {
        display.remove(window);
        displays[*k].focusModeWindow.reset();
        add(window, *k);
        displays[*k].active = window;
        return {*g, *k};
    }
    return unchanged;
}

std::vector<DisplayIndex> TilingState::toggleFocus(WindowID window) {
    const std::optional<DisplayIndex> g = displayIndexContaining(window);
    if (!g || !displays[*g].slot(window)) {
        return {};
    }
    DisplayState& display = displays[*g];
    // Toggling from another window turns focus mode off rather than moving it.
    if (display.focusModeWindow) {
        display.focusModeWindow.reset();
    } else {
        display.focusModeWindow = window;
    }
    return {*g};
}

void TilingState::focus(WindowID window) {
    const std::optional<DisplayIndex> g = displayIndexContaining(window);
    if (!g || !displays[*g].slot(window)) {
        return;
    }
    DisplayState& display = displays[*g];
    display.active = window;
    // The stack order decides which stacked window takes over a slot that is vacated (the
    // last one on it), so the focused one goes to the end.
    const auto entry = std::find_if(display.stack.begin(), display.stack.end(),
                                    [&](const StackedWindow& e) { return e.window == window; });
    if (entry != display.stack.end()) {
        const StackedWindow moved = *entry;
        display.stack.erase(entry);
        display.stack.push_back(moved);
    }
}

std::vector<DisplayIndex> TilingState::choose(const LayoutChoice& choice) {
    const std::optional<DisplayIndex> g = displayIndexOf(choice.display);
    if (!g) {
        return {};
    }
    DisplayState& display = displays[*g];
    display.focusModeWindow.reset();
    display.layout = choice.layout;
    if (choice.sideFraction) {
        display.sideFraction = *choice.sideFraction;
    }
    return {*g}; // choosing the current layout still lays the display out again
}

} // namespace sashwright
