/*
 * Keeps one display's windows. A window's index in windows is its slot, stack entries share a
 * slot, and floating windows have none. active and focusModeWindow name windows on it. remove and
 * exchange edit these lists, and the hash covers every field.
 */
#include "SashwrightCore/DisplayState.h"

#include <algorithm>

namespace sashwright {

// Tiled windows come in slot order, then stacked ones in stack order; floating windows are left
// out.
std::vector<WindowID> DisplayState::allWindows() const {
    std::vector<WindowID> all;
    all.reserve(windows.size() + stack.size());
    all.insert(all.end(), windows.begin(), windows.end());
    for (const StackedWindow& entry : stack) {
        all.push_back(entry.window);
    }
    return all;
}

std::optional<int> DisplayState::slot(WindowID window) const {
    const auto tiled = std::find(windows.begin(), windows.end(), window);
    if (tiled != windows.end()) {
        return static_cast<int>(tiled - windows.begin());
    }
    for (const StackedWindow& entry : stack) {
        if (entry.window == window) {
            return entry.slot;
        }
    }
    return std::nullopt;
}

bool DisplayState::isTiled(WindowID window) const {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool DisplayState::isStacked(WindowID window) const {
    return std::any_of(stack.begin(), stack.end(),
                       [&](const StackedWindow& e) { return e.window == window; });
}

bool DisplayState::isFloating(WindowID window) const {
    return std::find(floating.begin(), floating.end(), window) != floating.end();
}

// A window that is not tiled loses all its stack entries; the floating list is not touched here.
void DisplayState::remove(WindowID window) {
    if (active == window) {
        active.reset();
    }
    if (focusModeWindow == window) {
        focusModeWindow.reset();
    }
    const auto tiled = std::find(windows.begin(), windows.end(), window);
    if (tiled == windows.end()) {
        std::erase_if(stack, [&](const StackedWindow& e) { return e.window == window; });
        return;
    }
    const int vacated = static_cast<int>(tiled - windows.begin());
    // The last window stacked on the vacated slot takes it over; failing that, the first
    // stacked window of any slot, so the display keeps as many tiles as it can.
    auto successor =
        std::find_if(stack.rbegin(), stack.rend(), [&](const StackedWindow& e) { return e.slot == vacated; });
    // E.g. windows [A, B, C] with stack [{D, 1}, {E, 1}]: removing B puts E in slot 1 and leaves
    // [{D, 1}]. std::next(successor).base() is the forward iterator to that same entry.
    if (successor != stack.rend()) {
        *tiled = successor->window;
        stack.erase(std::next(successor).base());
    } else if (!stack.empty()) {
        *tiled = stack.front().window;
        stack.erase(stack.begin());
    } else {
        // With nothing stacked, later tiled windows move down one slot.
        windows.erase(tiled);
    }
}

// A tiled window swaps places. A stacked one trades with the slot's occupant, which takes over its
// stack entry: [A, B] with [{C, 0}] become [A, C] with [{B, 0}] for exchange(C, 1).
void DisplayState::exchange(WindowID window, int slot) {
    const auto tiled = std::find(windows.begin(), windows.end(), window);
    if (tiled != windows.end()) {
        std::iter_swap(tiled, windows.begin() + slot);
        return;
    }
    for (StackedWindow& entry : stack) {
        if (entry.window == window) {
            entry.window = windows[static_cast<std::size_t>(slot)];
            windows[static_cast<std::size_t>(slot)] = window;
            return;
        }
    }
}

} // namespace sashwright

std::size_t
std::hash<sashwright::DisplayState>::operator()(const sashwright::DisplayState& d) const noexcept {
    using sashwright::detail::hashCombine;
    std::size_t seed = std::hash<sashwright::Display>{}(d.display);
    seed = hashCombine(seed, static_cast<std::size_t>(d.layout));
    seed = hashCombine(seed, static_cast<std::size_t>(d.sideFraction));
    for (const auto& w : d.windows) {
        seed = hashCombine(seed, std::hash<sashwright::WindowID>{}(w));
    }
    // Each list's length follows its elements, so the same windows split differently between lists
    // feed different input.
    seed = hashCombine(seed, d.windows.size());
    for (const auto& s : d.stack) {
        seed = hashCombine(seed, std::hash<sashwright::StackedWindow>{}(s));
    }
    seed = hashCombine(seed, d.stack.size());
    for (const auto& w : d.floating) {
        seed = hashCombine(seed, std::hash<sashwright::WindowID>{}(w));
    }
    seed = hashCombine(seed, d.floating.size());
    // An absent window adds 0, a present one its hash plus one.
    seed = hashCombine(seed, d.active ? std::hash<sashwright::WindowID>{}(*d.active) + 1 : 0);
    seed =
        hashCombine(seed, d.focusModeWindow ? std::hash<sashwright::WindowID>{}(*d.focusModeWindow) + 1 : 0);
    return seed;
}
