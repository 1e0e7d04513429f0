/*
 * Builds the tiling model and answers queries about it: which display holds a window, the slot
 * rectangles of a display, and the frame commands that lay that display out. Construction gives
 * each distinct display the starting layout and side fraction. retile pairs tiled windows with
 * tiles by position and stacked windows with the tile of their slot. It then gives the focus-mode
 * window the inset usable area and clips frames to known maximums. The hash folds in every field.
 */
#include "SashwrightCore/TilingState.h"

#include "SashwrightCore/Arrangement.h"
#include "SashwrightCore/LayoutEngine.h"

#include <algorithm>
#include <cassert>

namespace sashwright {

TilingState::TilingState(const std::vector<Display>& displays, Layout layout, SideFraction sideFraction,
                         TilingSettings settings)
    : settings(settings), initialLayout(layout), initialSideFraction(sideFraction) {
    // Repeated display ids keep only their first entry.
    for (const Display& display : unique(displays)) {
        DisplayState state;
        state.display = display;
        state.layout = layout;
        state.sideFraction = sideFraction;
        this->displays.push_back(std::move(state));
    }
}

std::vector<WindowID> TilingState::order() const {
    std::vector<WindowID> all;
    for (const DisplayState& display : displays) {
        all.insert(all.end(), display.windows.begin(), display.windows.end());
        // A stack entry contributes its window but not its slot.
        for (const StackedWindow& entry : display.stack) {
            all.push_back(entry.window);
        }
        all.insert(all.end(), display.floating.begin(), display.floating.end());
    }
    return all;
}

bool TilingState::holdsTile(WindowID window) const {
    return std::any_of(displays.begin(), displays.end(),
                       [&](const DisplayState& d) { return d.isTiled(window) || d.isStacked(window); });
}

// Returns the first display that lists the window as tiled, stacked or floating, or nullopt when
// no display manages it.
std::optional<DisplayIndex> TilingState::displayIndexContaining(WindowID window) const {
    for (DisplayIndex i = 0; i < displays.size(); ++i) {
        const DisplayState& d = displays[i];
        if (d.isTiled(window) || d.isStacked(window) || d.isFloating(window)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<DisplayIndex> TilingState::displayIndexOf(const DisplayID& display) const {
    for (DisplayIndex i = 0; i < displays.size(); ++i) {
        if (displays[i].display.id == display) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<Rect> TilingState::tiles(DisplayIndex index) const {
    assert(index < displays.size());
    return tiles(displays[index]);
}

std::vector<Rect> TilingState::tiles(const DisplayState& display) const {
    // Computes the tiles through a new Arrangement of this state and the given display.
    return Arrangement(*this, display).tiles().toVector();
}

std::vector<FrameCommand> TilingState::retile(DisplayIndex index) const {
    assert(index < displays.size());
    return retile(Arrangement(*this, displays[index]));
}

std::vector<FrameCommand> TilingState::retile(const Arrangement& arrangement) const {
    const DisplayState& display = arrangement.display();
    const LayoutEngine::TileSet& t = arrangement.tiles();

    std::vector<FrameCommand> commands;
    commands.reserve(display.windows.size() + display.stack.size());
    // Tiled windows beyond the number of tiles get no command; for example, five windows and four
    // tiles yield four commands.
    const std::size_t tiled = std::min(display.windows.size(), t.size());
    for (std::size_t s = 0; s < tiled; ++s) {
        commands.push_back({display.windows[s], t[s]});
    }
    for (const StackedWindow& entry : display.stack) {
        // A stacked window whose slot is negative or past the last tile gets no command.
        if (entry.slot >= 0 && static_cast<std::size_t>(entry.slot) < t.size()) {
            commands.push_back({entry.window, t[static_cast<std::size_t>(entry.slot)]});
        }
    }
    // A display with nothing to place returns before the focus frame is computed.
    if (commands.empty()) {
        return commands;
    }

    // The focus-mode window takes this frame, derived by LayoutEngine::inner from the usable area
    // and the gap, in place of its tile.
    const Rect focusFrame = LayoutEngine::inner(display.display.usableArea, settings.gap);
    for (FrameCommand& command : commands) {
        if (display.focusModeWindow == command.window) {
            command.frame = focusFrame;
        }
        // A window that cannot grow keeps the top-left corner of its tile.
        if (const Size* maximum = maximums.get(command.window)) {
            // A zero component means no limit. For example, a maximum of 800x0 on a 960x875 tile
            // yields 800x875 at the same origin.
            if (maximum->width > 0 && command.frame.size.width > maximum->width) {
                command.frame.size.width = maximum->width;
            }
            if (maximum->height > 0 && command.frame.size.height > maximum->height) {
                command.frame.size.height = maximum->height;
            }
        }
    }
    return commands;
}

// Each display is checked against every kept one, which preserves the order of first appearance.
std::vector<Display> TilingState::unique(const std::vector<Display>& displays) {
    std::vector<Display> result;
    for (const Display& display : displays) {
        const bool seen =
            std::any_of(result.begin(), result.end(), [&](const Display& d) { return d.id == display.id; });
        if (!seen) {
            result.push_back(display);
        }
    }
    return result;
}

} // namespace sashwright

std::size_t
std::hash<sashwright::TilingState>::operator()(const sashwright::TilingState& state) const noexcept {
    using sashwright::detail::hashCombine;
    std::size_t seed = std::hash<sashwright::TilingSettings>{}(state.settings);
    for (const auto& display : state.displays) {
        seed = hashCombine(seed, std::hash<sashwright::DisplayState>{}(display));
    }
    // The display count is folded in after the per-display hashes. The pause flag is folded in as
    // 0 or 1.
    seed = hashCombine(seed, state.displays.size());
    seed = hashCombine(seed, static_cast<std::size_t>(state.initialLayout));
    seed = hashCombine(seed, static_cast<std::size_t>(state.initialSideFraction));
    seed = hashCombine(
        seed, std::hash<sashwright::FlatMap<sashwright::WindowID, sashwright::Size>>{}(state.minimums));
    seed = hashCombine(
        seed, std::hash<sashwright::FlatMap<sashwright::WindowID, sashwright::Size>>{}(state.maximums));
    seed = hashCombine(seed, std::hash<sashwright::FlatSet<sashwright::WindowID>>{}(state.excluded));
    seed = hashCombine(seed, state.paused ? 1 : 0);
    return seed;
}
