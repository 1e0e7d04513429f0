/*
 * Implements the reducer. handle takes the state by value and passes the event through dispatch to
 * the matching TilingState handler. The handler reports, in a TilingChanges, which displays must
 * be laid out again and which commands are for floating windows. handle then settles each named
 * display once and turns the settled arrangements into frame commands. While the state is paused,
 * the model is still updated and settled, but no commands are returned.
 */
#include "SashwrightCore/TilingCore.h"

#include "SashwrightCore/Arrangement.h"

#include <algorithm>
#include <numeric>
#include <type_traits>

namespace sashwright::TilingCore {

namespace {

// Returns the indices of all displays in order; for example, three displays give {0, 1, 2}. It is
// used for changes that affect every display at once.
std::vector<DisplayIndex> everyDisplay(const TilingState& state) {
    std::vector<DisplayIndex> all(state.displays.size());
    std::iota(all.begin(), all.end(), DisplayIndex{0});
    return all;
}

// Runs the handler of one event on the state.
TilingChanges dispatch(const TilingEvent& event, TilingState& state) {
    // Each alternative is matched at compile time. The static_assert in the last branch turns a
    // new variant case with no branch of its own into a compile error.
    return std::visit(
        [&state](const auto& payload) -> TilingChanges {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, OpenedWindow>) {
                // A single opened window goes through the same open path as a batch of one.
                return {state.open({payload}), {}};
            } else if constexpr (std::is_same_v<Payload, OpenedWindows>) {
                return {state.open(payload.windows), {}};
            } else if constexpr (std::is_same_v<Payload, TilingEvent::WindowClosed>) {
                return {state.close(payload.window), {}};
            } else if constexpr (std::is_same_v<Payload, TilingEvent::WindowFocused>) {
                state.focus(payload.window); // focusing never moves a window
                return {};
            } else if constexpr (std::is_same_v<Payload, LayoutChoice>) {
                return {state.choose(payload), {}};
            } else if constexpr (std::is_same_v<Payload, SwapRequest>) {
                // While paused, swaps and focus toggles are dropped outright and leave the state
                // untouched, whereas opens, closes and other events still update the model.
                return state.paused ? TilingChanges{} : TilingChanges{state.swap(payload), {}};
            } else if constexpr (std::is_same_v<Payload, TilingEvent::FocusToggled>) {
                return state.paused ? TilingChanges{} : TilingChanges{state.toggleFocus(payload.window), {}};
            } else if constexpr (std::is_same_v<Payload, DisplaySet>) {
                return {state.changeDisplays(payload.displays), {}};
            } else if constexpr (std::is_same_v<Payload, FrameRefusal>) {
                return state.refuse(payload);
            } else if constexpr (std::is_same_v<Payload, ExclusionChange>) {
                return state.changeExclusion(payload);
            } else if constexpr (std::is_same_v<Payload, TilingEvent::PauseChanged>) {
                // A pause event that matches the current flag does nothing, so repeated resumes do
                // not lay every display out again.
                if (payload.paused == state.paused) {
                    return {};
                }
                state.paused = payload.paused;
                // Resuming lays every display out afresh, so nothing done while paused is lost.
                return state.paused ? TilingChanges{} : TilingChanges{everyDisplay(state), {}};
            } else {
                static_assert(std::is_same_v<Payload, TilingEvent::SettingsChanged>);
                // An unchanged gap yields no work. A new gap changes every tile, so every display
                // is laid out again.
                if (payload.settings.gap == state.settings.gap) {
                    return {};
                }
                state.settings.gap = payload.settings.gap;
                return {everyDisplay(state), {}};
            }
        },
        event.value);
}

// True when some display lists the window among its floating windows.
bool isFloatingAnywhere(const TilingState& state, WindowID window) {
    return std::any_of(state.displays.begin(), state.displays.end(),
                       [&](const DisplayState& d) { return d.isFloating(window); });
}

} // namespace

// The state is taken by value, so whatever the caller passed is not altered here; the result
// carries the next state.
TilingResult handle(const TilingEvent& event, TilingState state) {
    TilingChanges changes = dispatch(event, state);

    std::vector<DisplayIndex>& changed = changes.changed;
    // Sorting and then removing repeats turns, for example, {2, 0, 2} into {0, 2}. As a result,
    // each display settles only once and commands come out in display order.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::vector<Arrangement> settled;
    settled.reserve(changed.size());
    for (const DisplayIndex index : changed) {
        // Settling changes the state and returns the arrangement it settled on, which retile
        // reuses below.
        settled.push_back(state.settle(index));
    }

    // Settling has already run, so the paused model stays consistent; only the commands are
    // withheld.
    if (state.paused) {
        return {std::move(state), {}};
    }
    std::vector<FrameCommand> commands;
    for (const Arrangement& display : settled) {
        const std::vector<FrameCommand> retiled = state.retile(display);
        commands.insert(commands.end(), retiled.begin(), retiled.end());
    }
    // A window that settling has turned back into a tile is laid out by its display instead.
    for (const FrameCommand& command : changes.placed) {
        if (isFloatingAnywhere(state, command.window)) {
            commands.push_back(command);
        }
    }
    return {std::move(state), std::move(commands)};
}

} // namespace sashwright::TilingCore

namespace sashwright {

// The state is moved into the reducer and the result is moved back, so no copy of the state is
// made.
std::vector<FrameCommand> TilingState::apply(const TilingEvent& event) {
    TilingResult result = TilingCore::handle(event, std::move(*this));
    *this = std::move(result.state);
    return std::move(result.commands);
}

} // namespace sashwright
