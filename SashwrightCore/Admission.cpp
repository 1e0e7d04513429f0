// Where a window goes when it starts being managed, and what happens when it leaves.

#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingState.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace sashwright {

namespace {

Point centre(const Rect& rect) {
    return {rect.minX() + rect.width() / 2, rect.minY() + rect.height() / 2};
}

double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool isSubset(const std::vector<WindowID>& part, const std::vector<WindowID>& whole) {
    return std::all_of(part.begin(), part.end(),
                       [&](WindowID w) { return std::find(whole.begin(), whole.end(), w) != whole.end(); });
}

} // namespace

std::vector<DisplayIndex> TilingState::open(const std::vector<OpenedWindow>& opened) {
    std::vector<std::pair<DisplayIndex, std::vector<IncomingWindow>>> arrivals;
    std::vector<WindowID> seen;
    for (const OpenedWindow& o : opened) {
        if (displayIndexContaining(o.id)) {
            continue; // a window is opened only once
        }
        if (std::find(seen.begin(), seen.end(), o.id) != seen.end()) {
            continue;
        }
        seen.push_back(o.id);
        const std::optional<DisplayIndex> index = displayIndexOf(o.display);
        if (!index) {
            continue; // not managed until it is reported on a known display
        }
        // A stored limit the window already contradicts is not believed for it.
        if (o.minimumSize && (!o.size || o.minimumSize->fits(*o.size))) {
            minimums.insert_or_assign(o.id, *o.minimumSize);
        }
        if (o.maximumSize && (!o.size || o.size->fitsUnder(*o.maximumSize))) {
            maximums.insert_or_assign(o.id, *o.maximumSize);
        }
        if (o.excluded) {
            // Excluded windows are never moved when they open.
            excluded.insert(o.id);
            displays[*index].floating.push_back(o.id);
            continue;
        }
        auto arrival =
            std::find_if(arrivals.begin(), arrivals.end(), [&](const auto& a) { return a.first == *index; });
        if (arrival == arrivals.end()) {
            arrivals.push_back({*index, {}});
            arrival = std::prev(arrivals.end());
        }
        arrival->second.push_back({o.id, o.frame});
    }

    std::vector<DisplayIndex> changed;
    for (auto& [index, incoming] : arrivals) {
        displays[index].focusModeWindow.reset();
        join(std::move(incoming), index);
        changed.push_back(index);
    }
    return changed;
}

std::vector<DisplayIndex> TilingState::close(WindowID window) {
    const std::optional<DisplayIndex> index = displayIndexContaining(window);
    if (!index) {
        return {};
    }
    minimums.erase(window);
    maximums.erase(window);
    excluded.erase(window);
    DisplayState& display = displays[*index];
    if (display.isFloating(window)) {
        std::erase(display.floating, window);
        return {};
    }
    display.focusModeWindow.reset();
    display.remove(window);
    return {*index};
}

void TilingState::join(std::vector<IncomingWindow> incoming, DisplayIndex index) {
    assert(index < displays.size());
    const DisplayState& display = displays[index];
    const std::size_t before = display.windows.size();
    const std::size_t after = std::min(before + incoming.size(), static_cast<std::size_t>(capacity));

    // Free slots go to the windows nearest to them; limits play no part in this choice.
    std::vector<std::optional<WindowID>> assigned(after > before ? after - before : 0);
    if (before < after) {
        const std::vector<Rect> t =
            LayoutEngine::tiles(display.layout, display.sideFraction, static_cast<int>(after),
                                display.display.usableArea, settings.gap, {});
        std::vector<std::size_t> free;
        for (std::size_t s = before; s < after; ++s) {
            free.push_back(s);
        }
        while (!free.empty()) {
            std::optional<std::pair<std::size_t, std::size_t>> best; // (entry, position in free)
            double bestDistance = std::numeric_limits<double>::infinity();
            for (std::size_t e = 0; e < incoming.size(); ++e) {
                if (!incoming[e].frame) {
                    continue;
                }
                for (std::size_t f = 0; f < free.size(); ++f) {
                    const double d = distance(centre(*incoming[e].frame), centre(t[free[f]]));
                    if (!best || d < bestDistance) {
                        best = {e, f};
                        bestDistance = d;
                    }
                }
            }
            if (!best) {
                break;
            }
            assigned[free[best->second] - before] = incoming[best->first].id;
            incoming.erase(incoming.begin() + static_cast<std::ptrdiff_t>(best->first));
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(best->second));
        }
    }

    std::vector<WindowID> admission;
    std::size_t next = 0;
    for (const std::optional<WindowID>& window : assigned) {
        if (window) {
            admission.push_back(*window);
        } else if (next < incoming.size()) {
            admission.push_back(incoming[next++].id);
        }
    }
    for (; next < incoming.size(); ++next) {
        admission.push_back(incoming[next].id);
    }
    for (const WindowID window : admission) {
        add(window, index);
    }
}

void TilingState::add(WindowID window, DisplayIndex index) {
    assert(index < displays.size());
    add(window, displays[index]);
}

void TilingState::add(WindowID window, DisplayState& display) const {
    const std::vector<WindowID> before = misfits(display);
    const auto noNewMisfits = [&](const DisplayState& trial) { return isSubset(misfits(trial), before); };

    // A new window is stacked next to the window the user worked with last, else on the last slot.
    int preferred = std::min(static_cast<int>(display.windows.size()), capacity) - 1;
    if (display.active) {
        if (const std::optional<int> activeSlot = display.slot(*display.active)) {
            preferred = *activeSlot;
        }
    }

    if (display.windows.size() >= static_cast<std::size_t>(capacity)) {
        const int slot = stackSlot(window, display, preferred, noNewMisfits).value_or(preferred);
        display.stack.push_back({window, slot});
        return;
    }

    DisplayState appended = display;
    appended.windows.push_back(window);
    if (noNewMisfits(appended)) {
        display = std::move(appended);
        return;
    }
    // Sharing a tile is better than squeezing a window below its minimum; when no tile
    // can be shared either, the misfit is left for settling.
    if (const std::optional<int> slot = stackSlot(window, display, preferred, noNewMisfits)) {
        display.stack.push_back({window, *slot});
    } else {
        display = std::move(appended);
    }
}

std::optional<int> TilingState::stackSlot(WindowID window, DisplayIndex index, int preferred,
                                          const TrialTest& fits) const {
    assert(index < displays.size());
    return stackSlot(window, displays[index], preferred, fits);
}

std::optional<int> TilingState::stackSlot(WindowID window, const DisplayState& display, int preferred,
                                          const TrialTest& fits) const {
    const int count = static_cast<int>(display.windows.size());
    std::vector<int> candidates;
    if (preferred >= 0 && preferred < count) {
        candidates.push_back(preferred);
    }
    for (int s = 0; s < count; ++s) {
        if (s != preferred) {
            candidates.push_back(s);
        }
    }
    for (const int s : candidates) {
        DisplayState trial = display;
        trial.stack.push_back({window, s});
        if (fits(trial)) {
            return s;
        }
    }
    return std::nullopt;
}

bool TilingState::canTakeFreeSlot(WindowID window, DisplayIndex index) const {
    assert(index < displays.size());
    return canTakeFreeSlot(window, displays[index]);
}

bool TilingState::canTakeFreeSlot(WindowID window, const DisplayState& display) const {
    DisplayState trial = display;
    std::erase_if(trial.stack, [&](const StackedWindow& e) { return e.window == window; });
    trial.windows.push_back(window);
    return misfits(trial).empty();
}

std::vector<WindowID> TilingState::misfits(DisplayIndex index) const {
    assert(index < displays.size());
    return misfits(displays[index]);
}

std::vector<WindowID> TilingState::misfits(const DisplayState& display) const {
    std::vector<WindowID> result;
    // Without a known minimum there is nothing to check, and no layout to compute.
    const auto hasMinimum = [this](WindowID w) { return minimums.contains(w); };
    if (std::none_of(display.windows.begin(), display.windows.end(), hasMinimum) &&
        std::none_of(display.stack.begin(), display.stack.end(),
                     [&](const StackedWindow& e) { return hasMinimum(e.window); })) {
        return result;
    }
    const std::vector<Rect> t = tiles(display);
    const auto check = [&](WindowID window, int slot) {
        const Size* minimum = minimums.get(window);
        if (!minimum || slot < 0 || static_cast<std::size_t>(slot) >= t.size()) {
            return;
        }
        const Rect& tile = t[static_cast<std::size_t>(slot)];
        if (!(tile.width() + Size::fitTolerance >= minimum->width &&
              tile.height() + Size::fitTolerance >= minimum->height)) {
            result.push_back(window);
        }
    };
    for (std::size_t s = 0; s < display.windows.size(); ++s) {
        check(display.windows[s], static_cast<int>(s));
    }
    // A window has at most one stack entry, so the entry's slot is the window's slot.
    for (const StackedWindow& entry : display.stack) {
        check(entry.window, entry.slot);
    }
    return result;
}

} // namespace sashwright
