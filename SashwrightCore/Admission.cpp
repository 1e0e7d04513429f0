// Where a window goes when it starts being managed, and what happens when it leaves.

#include "SashwrightCore/Arrangement.h"
#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingState.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace sashwright {

namespace {

// Midpoint of a rectangle, used by join to compare a window's current frame with a free tile.
Point centre(const Rect& rect) {
    return {rect.minX() + rect.width() / 2, rect.minY() + rect.height() / 2};
}

// Straight-line distance; join picks the window and free slot pair with the smallest one.
double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Whether a window with this minimum could fit the slot in some arrangement, given the
// largest tile each slot can get. Where it cannot, it would be a misfit whatever else the
// trial holds, so the trial needs no layout.
bool roomFor(const Size* minimum, const std::array<Size, LayoutEngine::slotCapacity>& largest, int slot) {
    // Without a known minimum, or for a slot outside the table, nothing rules the slot out here,
    // so the full trial decides.
    if (minimum == nullptr || slot < 0 || slot >= LayoutEngine::slotCapacity) {
        return true;
    }
    const Size& tile = largest[static_cast<std::size_t>(slot)];
    return tile.width + Size::fitTolerance >= minimum->width &&
           tile.height + Size::fitTolerance >= minimum->height;
}

} // namespace

// Records the limits and exclusion of newly reported windows and admits the rest through one join
// per display. Returns the displays that gained tiled windows, in the order each first received
// one. Excluded windows float without marking their display changed.
std::vector<DisplayIndex> TilingState::open(const std::vector<OpenedWindow>& opened) {
    std::vector<std::pair<DisplayIndex, std::vector<IncomingWindow>>> arrivals;
    std::vector<WindowID> seen;
    for (const OpenedWindow& o : opened) {
        if (displayIndexContaining(o.id)) {
            continue; // a window is opened only once
        }
        // A window listed twice in the batch counts only at its first listing, even when that
        // listing names an unknown display and is dropped below.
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
            // When no current size is reported the limit is kept; insert_or_assign replaces any
            // limit stored for this id before.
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
        // Displays are grouped in the order they first appear, and windows keep batch order, so
        // each join sees all of its display's newcomers together.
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
        // The focus-mode window is cleared on each display that gains tiled windows, before they
        // are added.
        displays[index].focusModeWindow.reset();
        join(std::move(incoming), index);
        changed.push_back(index);
    }
    return changed;
}

// A floating window leaves no tile behind, so no display is reported. A tiled or stacked one goes
// through DisplayState::remove, and its display is returned.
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

// Matches free slots to the windows whose frames lie nearest, then adds every window through add
// in an order that lets each matched window reach its slot when add allows it.
void TilingState::join(std::vector<IncomingWindow> incoming, DisplayIndex index) {
    assert(index < displays.size());
    const DisplayState& display = displays[index];
    const std::size_t before = display.windows.size();
    // Only slots up to the capacity are new. E.g. 2 tiled, capacity 4 and 3 incoming give after =
    // 4: two free slots, and one window later shares a slot.
    const std::size_t after = std::min(before + incoming.size(), static_cast<std::size_t>(capacity));

    // Free slots go to the windows nearest to them; limits play no part in this choice.
    std::vector<std::optional<WindowID>> assigned(after > before ? after - before : 0);
    if (before < after) {
        // Tiles for the enlarged count are laid out without window bounds. They give only the
        // positions that frames are compared against.
        const std::vector<Rect> t =
            LayoutEngine::tiles(display.layout, display.sideFraction, static_cast<int>(after),
                                display.display.usableArea, settings.gap, {});
        std::vector<std::size_t> free;
        for (std::size_t s = before; s < after; ++s) {
            free.push_back(s);
        }
        // Greedy matching: each round scans every window and free slot pair for the closest one.
        // Strict < keeps the first pair found on a tie: the lower entry, then the lower free
        // position.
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
            // Only frameless windows remain, or none at all. They fill unmatched slots later, in
            // batch order.
            if (!best) {
                break;
            }
            assigned[free[best->second] - before] = incoming[best->first].id;
            incoming.erase(incoming.begin() + static_cast<std::ptrdiff_t>(best->first));
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(best->second));
        }
    }

    // Walks the new slots in order: a matched slot gets its window, an unmatched one the next
    // frameless window, and the rest follow. Since add appends when a window fits the next slot,
    // the k-th admitted window lands in slot before + k unless it is stacked instead.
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

// Gathers the misfits already present first, so trials excuse only those. Then takes a new slot if
// the window fits there, else a shared slot that makes no new misfit, else the fallback.
void TilingState::add(WindowID window, DisplayState& display) const {
    const Arrangement current(*this, display);
    const std::vector<WindowID> before = misfits(current);
    // Sharing a tile is better than squeezing a window below its minimum; when no tile
    // can be shared either, a free slot is taken anyway and the misfit is left for settling.
    const bool full = display.windows.size() >= static_cast<std::size_t>(capacity);
    // current.count() is the tiled count, so on a display that is not full the fallback makes
    // occupy append a new slot.
    const int fallback = full ? preferredSlot(display) : current.count();
    occupy(display, window, fittingSlot(window, current, before).value_or(fallback));
}

// Prefers the active window's slot when it has one, else the last tiled slot. It is -1 with no
// tiled windows, which stackSlot ignores.
int TilingState::preferredSlot(const DisplayState& display) {
    if (display.active) {
        if (const std::optional<int> activeSlot = display.slot(*display.active)) {
            return *activeSlot;
        }
    }
    return std::min(static_cast<int>(display.windows.size()), capacity) - 1;
}

std::optional<int> TilingState::fittingSlot(WindowID window, const Arrangement& current,
                                            const std::vector<WindowID>& before) const {
    const int next = current.count();
    // roomFor rejects against the largest tiles with one more slot, without a layout. Only then is
    // the full trial laid out.
    if (next < capacity && roomFor(minimums.get(window), current.largestTilesWithOneMore(), next) &&
        noNewMisfits(current.with(window, next), window, next, before)) {
        return next;
    }
    return stackSlot(window, current, preferredSlot(current.display()), before);
}

// Tries the preferred slot first, then every other slot from 0 up. A slot fits when the minimum
// could fit its largest tile at the current count and the trial makes no new misfit.
std::optional<int> TilingState::stackSlot(WindowID window, const Arrangement& current, int preferred,
                                          const std::vector<WindowID>& before) const {
    const int count = current.count();
    const Size* minimum = minimums.get(window);
    const auto& largest = current.largestTiles();
    const auto fits = [&](int slot) {
        return roomFor(minimum, largest, slot) &&
               noNewMisfits(current.with(window, slot), window, slot, before);
    };
    if (preferred >= 0 && preferred < count && fits(preferred)) {
        return preferred;
    }
    for (int s = 0; s < count; ++s) {
        if (s != preferred && fits(s)) {
            return s;
        }
    }
    return std::nullopt;
}

// The trial's display is the one without the newcomer, so misfitsIn checks the existing windows
// and the newcomer is checked on its own. Every misfit found must already be in before.
bool TilingState::noNewMisfits(const Arrangement& trial, WindowID newcomer, int slot,
                               const std::vector<WindowID>& before) const {
    if (before.empty()) {
        return trial.misfitFree();
    }
    // Rare: the display has misfits already, and they may stay; only new ones count.
    const LayoutEngine::TileSet& t = trial.tiles();
    const auto excused = [&](WindowID w) {
        return std::find(before.begin(), before.end(), w) != before.end();
    };
    std::vector<WindowID> found = misfitsIn(trial.display(), t);
    if (isMisfit(newcomer, slot, t)) {
        found.push_back(newcomer);
    }
    return std::all_of(found.begin(), found.end(), excused);
}

// A slot equal to the tiled count appends a new tile; any other slot adds a stack entry that
// shares it.
void TilingState::occupy(DisplayState& display, WindowID window, int slot) {
    if (static_cast<std::size_t>(slot) == display.windows.size()) {
        display.windows.push_back(window);
    } else {
        display.stack.push_back({window, slot});
    }
}

bool TilingState::canTakeFreeSlot(WindowID window, DisplayIndex index) const {
    assert(index < displays.size());
    return canTakeFreeSlot(window, displays[index]);
}

// Whether the window, with its stack entries set aside, could take a new last slot with no window
// a misfit.
bool TilingState::canTakeFreeSlot(WindowID window, const DisplayState& display) const {
    const Arrangement withoutIt(*this, display, window);
    return withoutIt.with(window, withoutIt.count()).misfitFree();
}

std::vector<WindowID> TilingState::misfits(DisplayIndex index) const {
    assert(index < displays.size());
    return misfits(Arrangement(*this, displays[index]));
}

std::vector<WindowID> TilingState::misfits(const Arrangement& arrangement) const {
    // Without a known minimum there is nothing to check, and no layout to compute.
    if (!arrangement.anyMinimum()) {
        return {};
    }
    return misfitsIn(arrangement.display(), arrangement.tiles());
}

// E.g. a 640 x 480 tile against a 700 x 400 minimum is a misfit unless fitTolerance is at least
// 60. With no minimum, or a slot without a tile, a window is never one.
bool TilingState::isMisfit(WindowID window, int slot, const LayoutEngine::TileSet& tiles) const {
    const Size* minimum = minimums.get(window);
    if (!minimum || slot < 0 || static_cast<std::size_t>(slot) >= tiles.size()) {
        return false;
    }
    const Rect& tile = tiles[static_cast<std::size_t>(slot)];
    return !(tile.width() + Size::fitTolerance >= minimum->width &&
             tile.height() + Size::fitTolerance >= minimum->height);
}

// Tiled windows come first, by slot, then stacked windows in stack order.
std::vector<WindowID> TilingState::misfitsIn(const DisplayState& display,
                                             const LayoutEngine::TileSet& tiles) const {
    std::vector<WindowID> result;
    for (std::size_t s = 0; s < display.windows.size(); ++s) {
        if (isMisfit(display.windows[s], static_cast<int>(s), tiles)) {
            result.push_back(display.windows[s]);
        }
    }
    // A window has at most one stack entry, so the entry's slot is the window's slot.
    for (const StackedWindow& entry : display.stack) {
        if (isMisfit(entry.window, entry.slot, tiles)) {
            result.push_back(entry.window);
        }
    }
    return result;
}

} // namespace sashwright
