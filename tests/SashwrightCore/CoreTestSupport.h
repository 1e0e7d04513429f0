/*
 * Gives the tiling-core tests readable gtest failure output and short builders for their fixtures.
 * The PrintTo overloads sit in namespace sashwright so gtest finds them by argument-dependent
 * lookup, and each one defers to a describe overload. The builders default to a display with the
 * id "main" over mainArea, and that id is also the default for opened and openedAt.
 * invariantViolations walks every display of a state and returns one line per broken rule, so a
 * test compares it with "" and sees every problem in a single failure message.
 */
#pragma once

// Shared builders and checks for the tiling core's tests.

#include "SashwrightCore/TilingCore.h"
#include "SashwrightCore/TilingState.h"
#include "tests/SashwrightCore/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace sashwright {

// Printed as window@slot, the same form describe uses for a display's stack entries.
inline void PrintTo(const StackedWindow& s, std::ostream* os) {
    *os << toString(s.window) << "@" << s.slot;
}

// Comma-separated inside brackets; an empty list prints as "[]".
inline std::string describe(const std::vector<WindowID>& windows) {
    std::string text = "[";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        text += (i ? ", " : "") + toString(windows[i]);
    }
    return text + "]";
}

// One line per display: id, usable area, the raw layout and side-fraction values joined by a
// slash, tiled windows, stack entries, floating windows, then the active and focus-mode windows,
// each printed as "-" when unset.
inline std::string describe(const DisplayState& d) {
    std::ostringstream os;
    os << d.display.id.rawValue << " " << toString(d.display.usableArea) << " " << rawValue(d.layout) << "/"
       << rawValue(d.sideFraction) << " windows " << describe(d.windows) << " stack [";
    for (std::size_t i = 0; i < d.stack.size(); ++i) {
        os << (i ? ", " : "") << toString(d.stack[i].window) << "@" << d.stack[i].slot;
    }
    os << "] floating " << describe(d.floating) << " active " << (d.active ? toString(*d.active) : "-")
       << " focus " << (d.focusModeWindow ? toString(*d.focusModeWindow) : "-");
    return os.str();
}

inline void PrintTo(const DisplayState& d, std::ostream* os) {
    *os << describe(d);
}

// A header with the gap and a pause marker, one indented line per display, then the learned
// minimums, maximums and excluded ids together on a final line.
inline std::string describe(const TilingState& s) {
    std::ostringstream os;
    os << "gap " << s.settings.gap << (s.paused ? " paused" : "") << "\n";
    for (const DisplayState& d : s.displays) {
        os << "  " << describe(d) << "\n";
    }
    os << "  minimums";
    for (const auto& [w, size] : s.minimums) {
        os << " " << toString(w) << "=" << toString(size);
    }
    os << "; maximums";
    for (const auto& [w, size] : s.maximums) {
        os << " " << toString(w) << "=" << toString(size);
    }
    os << "; excluded";
    for (const WindowID w : s.excluded) {
        os << " " << toString(w);
    }
    return os.str();
}

inline void PrintTo(const TilingState& s, std::ostream* os) {
    *os << describe(s);
}

namespace testing_support {

// The usable area most examples use: a 1440-point wide display below a 25-point menu bar.
inline const Rect mainArea(0, 25, 1440, 875);

inline Display display(const char* id, Rect area = mainArea) {
    return Display{DisplayID(id), area};
}

// Defaults to a grid with an 8-point gap at half fraction, which is the setup behind most expected
// frames, such as two 708-wide tiles at x 8 and 724 on mainArea.
inline TilingState stateWith(std::vector<Display> displays, Layout layout = Layout::grid, double gap = 8,
                             SideFraction fraction = SideFraction::half) {
    return TilingState(displays, layout, fraction, TilingSettings{gap});
}

// Builds an expected FrameCommand from plain numbers so that test tables stay compact.
inline FrameCommand command(std::uint64_t window, double x, double y, double width, double height) {
    return FrameCommand{WindowID(window), Rect(x, y, width, height)};
}

// Converts raw ids through WindowID's constructor, in the order given.
inline std::vector<WindowID> ids(std::initializer_list<std::uint64_t> raw) {
    return std::vector<WindowID>(raw.begin(), raw.end());
}

// Every window listed in `windows`, opened without sizes or frames on display `on`.
inline TilingEvent opened(std::initializer_list<std::uint64_t> windows, const char* on = "main") {
    std::vector<OpenedWindow> list;
    for (const std::uint64_t w : windows) {
        list.emplace_back(WindowID(w), DisplayID(on));
    }
    return TilingEvent::windowsOpened(list);
}

// The three nullopt arguments leave everything except the frame unknown, so the core sees only
// where the window currently sits.
inline OpenedWindow openedAt(std::uint64_t window, Rect frame, const char* on = "main") {
    return OpenedWindow(WindowID(window), DisplayID(on), std::nullopt, std::nullopt, std::nullopt, frame);
}

// The five invariants every operation keeps; empty when they hold.
inline std::string invariantViolations(const TilingState& state) {
    std::ostringstream problems;
    // Counts each raw id over the tiled, stacked and floating lists of every display; a count
    // above one means the same window is held in two places.
    std::map<std::uint64_t, int> seen;
    for (std::size_t i = 0; i < state.displays.size(); ++i) {
        const DisplayState& d = state.displays[i];
        for (const WindowID w : d.windows) {
            ++seen[w.rawValue];
        }
        for (const StackedWindow& s : d.stack) {
            ++seen[s.window.rawValue];
            // A stack entry's slot must index a tiled window: with three tiled windows only slots
            // 0, 1 and 2 are valid.
            if (s.slot < 0 || static_cast<std::size_t>(s.slot) >= d.windows.size()) {
                problems << "display " << i << ": stack entry " << toString(s.window) << " on missing slot "
                         << s.slot << "\n";
            }
        }
        for (const WindowID w : d.floating) {
            ++seen[w.rawValue];
        }
        if (d.windows.size() > static_cast<std::size_t>(TilingState::capacity)) {
            problems << "display " << i << ": " << d.windows.size() << " tiled windows\n";
        }
        // Both the active window and the focus-mode window must hold a tile, since d.slot returns
        // nothing for stacked, floating or unknown windows.
        for (const auto& [name, window] :
             {std::pair{"active", d.active}, std::pair{"focus", d.focusModeWindow}}) {
            if (window && !d.slot(*window)) {
                problems << "display " << i << ": " << name << " " << toString(*window) << " holds no slot\n";
            }
        }
    }
    for (const auto& [w, count] : seen) {
        if (count > 1) {
            problems << "w" << w << " appears " << count << " times\n";
        }
    }
    // An excluded window must be floating on some display, not tiled or stacked.
    for (const WindowID w : state.excluded) {
        const bool floats = std::any_of(state.displays.begin(), state.displays.end(),
                                        [&](const DisplayState& d) { return d.isFloating(w); });
        if (!floats) {
            problems << "excluded " << toString(w) << " is not floating\n";
        }
    }
    return problems.str();
}

} // namespace testing_support
} // namespace sashwright
