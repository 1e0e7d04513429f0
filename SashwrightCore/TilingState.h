#pragma once

#include "SashwrightCore/DisplayState.h"
#include "SashwrightCore/FlatMap.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace sashwright {

using DisplayIndex = std::size_t;
class Arrangement;
namespace LayoutEngine {
class TileSet;
}

// A window arriving on a display, with its current frame when the platform could read it.
struct IncomingWindow {
    WindowID id;
    std::optional<Rect> frame;

    friend bool operator==(const IncomingWindow&, const IncomingWindow&) = default;
};

// What a handler asks of the reducer: displays to lay out again (any order, repetitions
// allowed) and commands for floating windows.
struct TilingChanges {
    std::vector<DisplayIndex> changed;
    std::vector<FrameCommand> placed;
};

// The whole tiling model: every display, the windows on it and what has been learned
// about them. A plain value; the reducer works on its own copy.
struct TilingState {
    // Slots per display; further tiled windows are stacked.
    static constexpr int capacity = 4;

    TilingSettings settings;
    // In platform order; index 0 is the primary display.
    std::vector<DisplayState> displays;
    // For displays that appear later.
    Layout initialLayout = Layout::grid;
    SideFraction initialSideFraction = SideFraction::half;
    // Learned or reported limits per window; 0 in a component = none.
    FlatMap<WindowID, Size> minimums;
    FlatMap<WindowID, Size> maximums;
    // Windows of applications excluded from tiling; they always float.
    FlatSet<WindowID> excluded;
    // The model keeps up to date, but no commands are emitted.
    bool paused = false;

    TilingState() = default;
    TilingState(const std::vector<Display>& displays, Layout layout, SideFraction sideFraction,
                TilingSettings settings);

    // Runs the reducer on this state, keeps the new state and returns its commands. Defined
    // beside the reducer: the state's own operations never call up into it.
    std::vector<FrameCommand> apply(const TilingEvent& event);

    // Every managed window: per display, tiled, then stacked, then floating.
    std::vector<WindowID> order() const;
    // Whether the window occupies a tile (tiled or stacked) on some display.
    bool holdsTile(WindowID window) const;
    std::optional<DisplayIndex> displayIndexContaining(WindowID window) const;
    std::optional<DisplayIndex> displayIndexOf(const DisplayID& display) const;

    // The slot rectangles of a display, honouring the windows' learned limits.
    std::vector<Rect> tiles(DisplayIndex index) const;
    std::vector<Rect> tiles(const DisplayState& display) const;
    // The frame commands of every tile of a display; the state is unchanged.
    std::vector<FrameCommand> retile(DisplayIndex index) const;
    // The same for a display whose arrangement is at hand.
    std::vector<FrameCommand> retile(const Arrangement& arrangement) const;

    // The first display of each id, in the given order.
    static std::vector<Display> unique(const std::vector<Display>& displays);

    // Event handlers. Each changes the state in place and names the displays to lay out again.
    std::vector<DisplayIndex> open(const std::vector<OpenedWindow>& windows);
    std::vector<DisplayIndex> close(WindowID window);
    void focus(WindowID window);
    std::vector<DisplayIndex> choose(const LayoutChoice& choice);
    std::vector<DisplayIndex> swap(const SwapRequest& request);
    std::vector<DisplayIndex> toggleFocus(WindowID window);
    std::vector<DisplayIndex> changeDisplays(const std::vector<Display>& displays);
    TilingChanges changeExclusion(const ExclusionChange& change);
    TilingChanges refuse(const FrameRefusal& refusal);
    // Makes a display consistent with the learned limits: evicts windows that cannot fit,
    // refills free slots from the stack and takes back floating windows that fit again.
    // Answers the display's arrangement as settled, so that laying it out needs no second
    // look at its windows.
    Arrangement settle(DisplayIndex index);

    // Admission steps shared by the handlers.
    // Admits windows to a display, each preferring the free slot nearest to where it is.
    void join(std::vector<IncomingWindow> incoming, DisplayIndex index);
    // Gives one window a slot, or a stack place when a slot would leave it (or another
    // window) too small.
    void add(WindowID window, DisplayIndex index);
    void add(WindowID window, DisplayState& display) const;
    // The slot a window could share without making a window a misfit that is not one of
    // `before`, trying `preferred` first and then every other slot in order. `current` is
    // the display's arrangement.
    std::optional<int> stackSlot(WindowID window, const Arrangement& current, int preferred,
                                 const std::vector<WindowID>& before) const;
    // Whether the window could become the display's next tiled window without any misfit.
    bool canTakeFreeSlot(WindowID window, DisplayIndex index) const;
    bool canTakeFreeSlot(WindowID window, const DisplayState& display) const;
    // Windows whose known minimum does not fit the tile they occupy, tiled ones first.
    std::vector<WindowID> misfits(DisplayIndex index) const;
    std::vector<WindowID> misfits(const Arrangement& arrangement) const;

    // A command that moves the window inside the display's usable area without resizing
    // it, or nothing when it is inside already or its frame is unknown.
    std::vector<FrameCommand> keepInside(WindowID window, const std::optional<Rect>& frame,
                                         DisplayIndex index) const;

    // The nearest rectangle beyond rects[source] in a direction; among equals the one
    // sharing the longer edge when `byOverlap`, then the leftmost or topmost.
    static std::optional<std::size_t> neighbor(std::size_t source, Direction toward,
                                               const std::vector<Rect>& rects, bool byOverlap);

    friend bool operator==(const TilingState&, const TilingState&) = default;

private:
    // The slot a new window shares when it has to: the one of the window the user worked
    // with last, else the last slot.
    static int preferredSlot(const DisplayState& display);
    // Where a window joining the display can go without making a window a misfit that is
    // not one of `before`: a free slot if the display has one, else the first slot it can
    // share. A slot equal to the number of tiled windows is a new one.
    std::optional<int> fittingSlot(WindowID window, const Arrangement& current,
                                   const std::vector<WindowID>& before) const;
    // Whether no window of the trial is a misfit unless it is one of `before`; the trial is
    // the display with `newcomer` added in `slot`.
    bool noNewMisfits(const Arrangement& trial, WindowID newcomer, int slot,
                      const std::vector<WindowID>& before) const;
    // Whether the window has a known minimum that its slot's tile does not meet.
    bool isMisfit(WindowID window, int slot, const LayoutEngine::TileSet& tiles) const;
    // The misfits of the display if its slots had these tiles, tiled windows first.
    std::vector<WindowID> misfitsIn(const DisplayState& display, const LayoutEngine::TileSet& tiles) const;
    // Puts the window into `slot`: a new slot when it equals the number of tiled windows,
    // else the window is stacked on it.
    static void occupy(DisplayState& display, WindowID window, int slot);

    // The passes of settle, in their order.
    // Each keeps `current` the arrangement of the display as it changes it.
    void evictMisfits(DisplayState& display, Arrangement& current) const;
    void refillFromStack(DisplayState& display, Arrangement& current) const;
    void takeBackFloating(DisplayState& display, Arrangement& current) const;
};

// The reducer's answer: the next state and the commands that bring the windows in line.
struct TilingResult {
    TilingState state;
    std::vector<FrameCommand> commands;

    friend bool operator==(const TilingResult&, const TilingResult&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::TilingState> {
    std::size_t operator()(const sashwright::TilingState& state) const noexcept;
};
