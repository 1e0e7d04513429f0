// Changes of which windows a display holds that the user did not make by moving a window:
// displays coming and going, and applications leaving or rejoining tiling.

#include "SashwrightCore/TilingState.h"

#include <algorithm>

namespace sashwright {

// Rebuilds the display list in the new order, keeping each surviving display's state and moving
// windows from vanished displays to display 0. Returns the new indices whose usable area changed,
// plus 0 when it received windows.
std::vector<DisplayIndex> TilingState::changeDisplays(const std::vector<Display>& list) {
    const std::vector<Display> next = unique(list);
    if (next.empty()) {
        return {}; // a moment without displays is not a reason to forget every window
    }
    const auto survives = [&](const DisplayState& old) {
        return std::any_of(next.begin(), next.end(),
                           [&](const Display& d) { return d.id == old.display.id; });
    };

    // Tiled and stacked windows of vanished displays are re-added one by one. Floating ones are
    // kept apart and only appended to display 0's floating list.
    std::vector<WindowID> orphans;
    std::vector<WindowID> floatingOrphans;
    for (const DisplayState& old : displays) {
        if (survives(old)) {
            continue;
        }
        const std::vector<WindowID> tiled = old.allWindows();
        orphans.insert(orphans.end(), tiled.begin(), tiled.end());
        floatingOrphans.insert(floatingOrphans.end(), old.floating.begin(), old.floating.end());
    }

    std::vector<DisplayIndex> changed;
    std::vector<DisplayState> rebuilt;
    rebuilt.reserve(next.size());
    for (DisplayIndex k = 0; k < next.size(); ++k) {
        const Display& display = next[k];
        const auto old = std::find_if(displays.begin(), displays.end(),
                                      [&](const DisplayState& d) { return d.display.id == display.id; });
        if (old == displays.end()) {
            // A new display starts empty with the initial layout and is not reported as changed.
            DisplayState fresh;
            fresh.display = display;
            fresh.layout = initialLayout;
            fresh.sideFraction = initialSideFraction;
            rebuilt.push_back(std::move(fresh));
            continue;
        }
        DisplayState carried = std::move(*old);
        // Only a new usable area calls for a new layout; other changed fields are still taken over
        // below.
        if (!(carried.display.usableArea == display.usableArea)) {
            changed.push_back(k);
            carried.focusModeWindow.reset();
        }
        carried.display = display;
        rebuilt.push_back(std::move(carried));
    }
    displays = std::move(rebuilt);

    const auto markPrimary = [&changed] {
        if (std::find(changed.begin(), changed.end(), DisplayIndex{0}) == changed.end()) {
            changed.push_back(0);
        }
    };
    // Orphans go through add, not join, so they get no nearest-slot matching. Their limits and
    // exclusion stay recorded.
    if (!orphans.empty()) {
        displays[0].focusModeWindow.reset();
        for (const WindowID window : orphans) {
            add(window, 0);
        }
        markPrimary();
    }
    if (!floatingOrphans.empty()) {
        displays[0].floating.insert(displays[0].floating.end(), floatingOrphans.begin(),
                                    floatingOrphans.end());
        markPrimary();
    }
    return changed;
}

// Windows leaving tiling are taken off their slots and floated, and each gets commands keeping it
// inside its display. Windows rejoining are batched per display and admitted by join after the
// loop.
TilingChanges TilingState::changeExclusion(const ExclusionChange& change) {
    TilingChanges result;
    std::vector<std::pair<DisplayIndex, std::vector<IncomingWindow>>> rejoining;
    const auto frameOf = [&change](WindowID window) -> std::optional<Rect> {
        const auto it = change.frames.find(window);
        return it == change.frames.end() ? std::nullopt : std::optional<Rect>(it->second);
    };

    for (const WindowID window : change.windows) {
        const std::optional<DisplayIndex> index = displayIndexContaining(window);
        // Unmanaged windows, and windows already in the requested state, are skipped.
        if (!index || excluded.contains(window) == change.excluded) {
            continue;
        }
        DisplayState& display = displays[*index];
        if (!change.excluded) {
            excluded.erase(window);
            std::erase(display.floating, window);
            auto entry = std::find_if(rejoining.begin(), rejoining.end(),
                                      [&](const auto& e) { return e.first == *index; });
            if (entry == rejoining.end()) {
                rejoining.push_back({*index, {}});
                entry = std::prev(rejoining.end());
            }
            // A window missing from change.frames joins without a frame, so join gives it an
            // unmatched slot instead of matching by distance.
            entry->second.push_back({window, frameOf(window)});
            continue;
        }
        excluded.insert(window);
        if (!display.isFloating(window)) {
            display.focusModeWindow.reset();
            display.remove(window);
            display.floating.push_back(window);
            // An index is pushed for each window leaving tiling there, and again below if windows
            // rejoin that display.
            result.changed.push_back(*index);
        }
        // Excluded windows stay where they are, only kept inside their display.
        const std::vector<FrameCommand> inside = keepInside(window, frameOf(window), *index);
        result.placed.insert(result.placed.end(), inside.begin(), inside.end());
    }

    for (auto& [index, incoming] : rejoining) {
        displays[index].focusModeWindow.reset();
        join(std::move(incoming), index);
        result.changed.push_back(index);
    }
    return result;
}

} // namespace sashwright
