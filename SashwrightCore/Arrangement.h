#pragma once

#include "SashwrightCore/LayoutEngine.h"
#include "SashwrightCore/TilingState.h"

#include <array>
#include <optional>

namespace sashwright {

// What the windows of one slot need from its tile so that none of them is a misfit.
struct SlotNeed {
    // Some occupant has a known minimum.
    bool known = false;
    // A known minimum with a component that is not a number: no tile meets it.
    bool unmeetable = false;
    // The largest known minimum in each dimension.
    Size largest;

    void add(const Size& minimum);
    // Whether every known minimum fits the tile, within the tolerance.
    bool metBy(const Rect& tile) const;
};

// One display's slots, reduced to what laying them out and judging misfits reads: the
// layout, and per slot the bounds of its windows and what their minimums need. Admission
// and settling try many arrangements that differ from the display by one window; they are
// judged on this small value instead of on a copy of the display.
class Arrangement {
public:
    // The display as it stands; `leftOut` leaves that window's stack entries out.
    Arrangement(const TilingState& state, const DisplayState& display,
                std::optional<WindowID> leftOut = std::nullopt);

    const DisplayState& display() const { return *display_; }
    // The number of tiled windows.
    int count() const { return count_; }

    // The same with `window` added in `slot`: a new slot when `slot` is count(), else
    // sharing that slot.
    Arrangement with(WindowID window, int slot) const;

    // Whether some window has a known minimum: without one, no window can be a misfit.
    bool anyMinimum() const;
    // The slot rectangles; worked out when first asked for, then kept.
    const LayoutEngine::TileSet& tiles() const;
    using Sizes = std::array<Size, LayoutEngine::slotCapacity>;
    // The largest tile each slot can get whatever the limits of its windows: with as many
    // slots as now, and with one more. Worked out when first asked for, then kept.
    const Sizes& largestTiles() const;
    const Sizes& largestTilesWithOneMore() const;
    // Whether every known minimum fits its tile. Lays the slots out only when there is one.
    bool misfitFree() const;

private:
    void place(WindowID window, int slot);
    Sizes largestTiles(int count) const;

    const TilingState* state_;
    const DisplayState* display_;
    int count_ = 0;
    std::array<LayoutEngine::SlotBounds, LayoutEngine::slotCapacity> bounds_{};
    std::array<SlotNeed, LayoutEngine::slotCapacity> needs_{};
    mutable std::optional<LayoutEngine::TileSet> tiles_;
    mutable std::optional<Sizes> largest_;
    mutable std::optional<Sizes> largestWithOneMore_;
};

} // namespace sashwright
