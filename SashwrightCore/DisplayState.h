#pragma once

#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"

#include <optional>
#include <vector>

namespace sashwright {

// A tiled window that shares the tile of the window at `slot` and gets the same frame.
struct StackedWindow {
    WindowID window;
    int slot = 0;

    friend bool operator==(const StackedWindow&, const StackedWindow&) = default;
};

// One display and the windows managed on it.
struct DisplayState {
    Display display;
    Layout layout = Layout::grid;
    SideFraction sideFraction = SideFraction::half;
    // The tiled windows; the position is the slot number, slot 0 being the main tile.
    std::vector<WindowID> windows;
    // Windows sharing the slot of a tiled window.
    std::vector<StackedWindow> stack;
    // Managed but not tiled: excluded, or evicted because their minimum did not fit.
    std::vector<WindowID> floating;
    // The tiled window last focused on this display.
    std::optional<WindowID> active;
    // When set, this window is shown over the whole usable area.
    std::optional<WindowID> focusModeWindow;

    // Tiled windows in slot order, then stacked windows in stack order.
    std::vector<WindowID> allWindows() const;

    // The window's index in `windows`, else the slot of its first stack entry.
    std::optional<int> slot(WindowID window) const;

    bool isTiled(WindowID window) const;
    bool isStacked(WindowID window) const;
    bool isFloating(WindowID window) const;

    // Takes a window out of its slot or stack place. A stacked window steps into a slot
    // that is vacated, so that stack entries always point at existing slots. Floating
    // windows are left to the caller.
    void remove(WindowID window);

    // Swaps the window with whatever occupies `slot`. Stack entries keep their slot
    // numbers, so windows stacked on either slot now share it with the newcomer.
    void exchange(WindowID window, int slot);

    friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::StackedWindow> {
    std::size_t operator()(const sashwright::StackedWindow& s) const noexcept {
        return sashwright::detail::hashCombine(std::hash<sashwright::WindowID>{}(s.window),
                                               std::hash<int>{}(s.slot));
    }
};

template <>
struct std::hash<sashwright::DisplayState> {
    std::size_t operator()(const sashwright::DisplayState& d) const noexcept;
};
