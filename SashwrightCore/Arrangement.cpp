/*
 * Summarises one display's slots for trial placements: per slot, the bounds the layout reads and
 * the minimums that misfit checks read. with() copies the summary, places one more window and
 * drops the cached tiles. Tiles and largest tile sizes are computed when first asked for, then
 * kept. It points at a TilingState and a DisplayState, which must outlive it.
 */
#include "SashwrightCore/Arrangement.h"

#include <algorithm>
#include <cmath>

namespace sashwright {

// The first known minimum is taken whole, and later ones raise each dimension: 300 x 500 then 400
// x 200 give 400 x 500. std::max can drop a NaN that comes second, so the flag keeps it.
void SlotNeed::add(const Size& minimum) {
    if (!known) {
        largest = minimum;
    } else {
        largest.width = std::max(largest.width, minimum.width);
        largest.height = std::max(largest.height, minimum.height);
    }
    known = true;
    unmeetable = unmeetable || std::isnan(minimum.width) || std::isnan(minimum.height);
}

bool SlotNeed::metBy(const Rect& tile) const {
    return !known || (!unmeetable && tile.width() + Size::fitTolerance >= largest.width &&
                      tile.height() + Size::fitTolerance >= largest.height);
}

Arrangement::Arrangement(const TilingState& state, const DisplayState& display,
                         std::optional<WindowID> leftOut)
    : state_(&state), display_(&display), count_(static_cast<int>(display.windows.size())) {
    // count_ is set before placing, so place's range check sees the tiled count. Stack entries are
    // placed at their own slot numbers.
    for (int s = 0; s < count_; ++s) {
        place(display.windows[static_cast<std::size_t>(s)], s);
    }
    for (const StackedWindow& entry : display.stack) {
        if (entry.window != leftOut) {
            place(entry.window, entry.slot);
        }
    }
}

void Arrangement::place(WindowID window, int slot) {
    // Windows beyond the slots the layout has are neither laid out nor judged.
    if (slot < 0 || slot >= std::min(count_, LayoutEngine::slotCapacity)) {
        return;
    }
    const Size* minimum = state_->minimums.get(window);
    const Size* maximum = state_->maximums.get(window);
    bounds_[static_cast<std::size_t>(slot)].add({minimum ? *minimum : Size{}, maximum ? *maximum : Size{}});
    if (minimum) {
        needs_[static_cast<std::size_t>(slot)].add(*minimum);
    }
}

Arrangement Arrangement::with(WindowID window, int slot) const {
    Arrangement trial = *this;
    trial.tiles_.reset();
    // For a new slot, the one-more sizes become the current ones. The one-more cache is cleared,
    // since it would now mean two more.
    if (slot == count_) {
        ++trial.count_;
        trial.largest_ = largestWithOneMore_;
        trial.largestWithOneMore_.reset();
    }
    // Placing comes after the count rises, so the range check admits the new slot.
    trial.place(window, slot);
    return trial;
}

bool Arrangement::anyMinimum() const {
    return std::any_of(needs_.begin(), needs_.end(), [](const SlotNeed& need) { return need.known; });
}

const LayoutEngine::TileSet& Arrangement::tiles() const {
    if (!tiles_) {
        tiles_ = LayoutEngine::tileSet(display_->layout, display_->sideFraction, count_,
                                       display_->display.usableArea, state_->settings.gap, bounds_);
    }
    return *tiles_;
}

// No window bounds are passed, so these sizes depend only on layout, fraction, count, area and
// gap.
Arrangement::Sizes Arrangement::largestTiles(int count) const {
    return LayoutEngine::largestTiles(display_->layout, display_->sideFraction, count,
                                      display_->display.usableArea, state_->settings.gap);
}

const Arrangement::Sizes& Arrangement::largestTiles() const {
    if (!largest_) {
        largest_ = largestTiles(count_);
    }
    return *largest_;
}

const Arrangement::Sizes& Arrangement::largestTilesWithOneMore() const {
    if (!largestWithOneMore_) {
        largestWithOneMore_ = largestTiles(count_ + 1);
    }
    return *largestWithOneMore_;
}

bool Arrangement::misfitFree() const {
    if (!anyMinimum()) {
        return true;
    }
    const LayoutEngine::TileSet& t = tiles();
    for (std::size_t s = 0; s < t.size(); ++s) {
        if (!needs_[s].metBy(t[s])) {
            return false;
        }
    }
    return true;
}

} // namespace sashwright
