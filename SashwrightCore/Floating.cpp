// Refused frames, learned size limits, and the windows that float because of them.

#include "SashwrightCore/Arrangement.h"
#include "SashwrightCore/TilingState.h"

#include <algorithm>
#include <cassert>

namespace sashwright {

TilingChanges TilingState::refuse(const FrameRefusal& refusal) {
    const WindowID window = refusal.window;
    const std::optional<DisplayIndex> index = displayIndexContaining(window);
    if (!index) {
        return {};
    }
    // Only frames this program asked for are judged.
    const std::vector<FrameCommand> asked = retile(*index);
    const auto command =
        std::find_if(asked.begin(), asked.end(), [&](const FrameCommand& c) { return c.window == window; });
    if (command == asked.end()) {
        return {};
    }
    const Rect& a = command->frame;

    const Size* currentMinimum = minimums.get(window);
    std::optional<Size> minimum;
    if (!refusal.size.fits(a.size)) {
        minimum = refusal.size.minimumShown(a.size)->merged(
            currentMinimum ? std::optional<Size>(*currentMinimum) : std::nullopt);
    }
    const Size* currentMaximumEntry = maximums.get(window);
    const std::optional<Size> currentMaximum =
        currentMaximumEntry ? std::optional<Size>(*currentMaximumEntry) : std::nullopt;
    std::optional<Size> maximum;
    if (refusal.frame) {
        maximum = refusal.frame->maximumShown(a, currentMaximum);
    }

    const bool minimumChanged = minimum && (!currentMinimum || !(*currentMinimum == *minimum));
    const bool maximumChanged = refusal.frame && maximum != currentMaximum;
    if (!minimumChanged && !maximumChanged) {
        return {}; // a repeated refusal of the same size costs nothing
    }
    if (minimum) {
        minimums.insert_or_assign(window, *minimum);
    }
    if (refusal.frame) {
        if (maximum) {
            maximums.insert_or_assign(window, *maximum);
        } else {
            maximums.erase(window);
        }
    }
    if (minimumChanged) {
        displays[*index].focusModeWindow.reset();
    }
    return {{*index}, keepInside(window, refusal.frame, *index)};
}

Arrangement TilingState::settle(DisplayIndex index) {
    assert(index < displays.size());
    DisplayState& display = displays[index];
    Arrangement current(*this, display);
    evictMisfits(display, current);
    refillFromStack(display, current);
    takeBackFloating(display, current);
    return current;
}

void TilingState::evictMisfits(DisplayState& display, Arrangement& current) const {
    // Evicting from the end keeps the lower slots, the main tile above all, with their windows.
    for (std::vector<WindowID> misfit = misfits(current); !misfit.empty(); misfit = misfits(current)) {
        const WindowID evicted = misfit.back();
        display.remove(evicted);
        display.floating.push_back(evicted);
        current = Arrangement(*this, display);
    }
}

void TilingState::refillFromStack(DisplayState& display, Arrangement& current) const {
    while (display.windows.size() < static_cast<std::size_t>(capacity)) {
        const auto candidate =
            std::find_if(display.stack.begin(), display.stack.end(),
                         [&](const StackedWindow& e) { return canTakeFreeSlot(e.window, display); });
        if (candidate == display.stack.end()) {
            break;
        }
        const WindowID promoted = candidate->window;
        std::erase_if(display.stack, [&](const StackedWindow& e) { return e.window == promoted; });
        display.windows.push_back(promoted);
        current = Arrangement(*this, display);
    }
}

// A floating window comes back as soon as the display can hold it without any misfit.
// Evicting and refilling leave the display without misfits, and so does every window taken
// back; a window therefore comes back exactly where admitting it makes no misfit at all.
void TilingState::takeBackFloating(DisplayState& display, Arrangement& current) const {
    const std::vector<WindowID> none;
    for (bool tookBack = true; tookBack;) {
        tookBack = false;
        for (const WindowID window : display.floating) {
            if (excluded.contains(window)) {
                continue;
            }
            if (const std::optional<int> slot = fittingSlot(window, current, none)) {
                std::erase(display.floating, window);
                occupy(display, window, *slot);
                current = Arrangement(*this, display);
                tookBack = true;
                break;
            }
        }
    }
}

std::vector<FrameCommand> TilingState::keepInside(WindowID window, const std::optional<Rect>& frame,
                                                  DisplayIndex index) const {
    assert(index < displays.size());
    if (!frame) {
        return {};
    }
    const Rect& u = displays[index].display.usableArea;
    // A window larger than the area is aligned with its left or top edge.
    const auto inside = [](double position, double length, double low, double high) {
        if (length >= high - low) {
            return low;
        }
        return std::min(std::max(position, low), high - length);
    };
    const double x = inside(frame->minX(), frame->width(), u.minX(), u.maxX());
    const double y = inside(frame->minY(), frame->height(), u.minY(), u.maxY());
    if (Point{x, y} == frame->origin) {
        return {};
    }
    return {{window, Rect(x, y, frame->width(), frame->height())}};
}

} // namespace sashwright
