#pragma once

#include <cstddef>
#include <functional>

namespace sashwright {

// The two independent reasons to pause tiling. Tiling is paused while either is set, so
// clearing one reason never resumes tiling while the other still holds.
struct PauseState {
    // The user paused tiling (the menu item or the pause shortcut).
    bool manual = false;
    // The system's stage-style window grouping is on.
    bool stageManager = false;

    bool paused() const { return manual || stageManager; }

    friend bool operator==(const PauseState&, const PauseState&) = default;
};

} // namespace sashwright

template <>
struct std::hash<sashwright::PauseState> {
    std::size_t operator()(const sashwright::PauseState& state) const noexcept {
        return (state.manual ? 1U : 0U) | (state.stageManager ? 2U : 0U);
    }
};
