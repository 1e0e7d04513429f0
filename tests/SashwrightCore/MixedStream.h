#pragma once

// A seeded stream of the events a busy session sees, shared by the reducer's benchmark and
// the test that pins the reducer's outputs, so that what is measured is what is guarded.

#include "SashwrightCore/TilingEvent.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace sashwright::testing_support {

inline const Rect mixedLaptop(0, 25, 1440, 875);
inline const Rect mixedExternal(1440, 0, 2560, 1415);

// The display the stream's state starts with; its first event adds the external display.
inline std::vector<Display> mixedStreamDisplays() {
    return {{"A", mixedLaptop}};
}

// Each event applies to the state the previous one left. At most two dozen windows are
// open at a time, a third of them with a learned minimum, so that displays stay full,
// windows stack and minimums make settling work; the stream ends by closing what is
// left, so that it can start over from its own end state.
inline std::vector<TilingEvent> mixedStream(std::size_t count) {
    constexpr std::size_t mostWindows = 24;
    std::mt19937 random(20240611);
    const auto pick = [&](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    const auto length = [&](int from, int span) {
        return static_cast<double>(from + static_cast<int>(pick(static_cast<std::size_t>(span))));
    };
    const std::vector<Display> one{{"A", mixedLaptop}};
    const std::vector<Display> two{{"A", mixedLaptop}, {"B", mixedExternal}};
    std::vector<TilingEvent> events{TilingEvent::displaySetChanged(two)};
    std::vector<WindowID> live;
    std::uint64_t nextWindow = 1;
    while (events.size() < count) {
        const auto kind = pick(12);
        if (live.empty() || (kind < 2 && live.size() < mostWindows)) {
            std::optional<Size> minimumSize;
            if (pick(3) == 0) {
                minimumSize = Size{length(300, 900), length(0, 2) * 500};
            }
            live.push_back(WindowID(nextWindow));
            events.push_back(TilingEvent::windowOpened(
                OpenedWindow(WindowID(nextWindow++), pick(3) == 0 ? "B" : "A", minimumSize)));
            continue;
        }
        const auto index = pick(live.size());
        const auto window = live[index];
        switch (kind) {
        case 0:
        case 1:
        case 2:
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            events.push_back(TilingEvent::windowClosed(window));
            break;
        case 3:
            events.push_back(TilingEvent::windowFocused(window));
            break;
        case 4:
            events.push_back(TilingEvent::swapRequested(window, allDirections[pick(4)]));
            break;
        case 5:
            events.push_back(TilingEvent::swapRequested(window, Point{length(0, 4000), length(0, 1415)}));
            break;
        case 6:
            events.push_back(TilingEvent::mainRequested(window));
            break;
        case 7:
            events.push_back(TilingEvent::layoutChosen(allLayouts[pick(4)], pick(2) == 0 ? "A" : "B",
                                                       allSideFractions[pick(3)]));
            break;
        case 8:
            events.push_back(TilingEvent::focusToggled(window));
            break;
        case 9:
            events.push_back(
                TilingEvent::frameRefused(FrameRefusal(window, Size{length(200, 1000), length(200, 700)})));
            break;
        case 10:
            events.push_back(TilingEvent::displaySetChanged(pick(2) == 0 ? one : two));
            break;
        default:
            events.push_back(TilingEvent::settingsChanged(TilingSettings{length(0, 3) * 8}));
            break;
        }
    }
    for (const auto window : live) {
        events.push_back(TilingEvent::windowClosed(window));
    }
    return events;
}

} // namespace sashwright::testing_support
