#pragma once

#include "Platform/Displays.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sashwright {

namespace simulated {
class DesktopState;
}

// A handle on one simulated display. Frames are in platform coordinates (origin at the
// bottom-left of the primary display, y up). Every change reports a screen-parameter
// notification.
class SimulatedDisplay {
public:
    SimulatedDisplay(std::shared_ptr<simulated::DesktopState> state, std::uint64_t key);

    ScreenDescription description() const;

    SimulatedDisplay& frame(const Rect& frame);
    // The frame less menu bar and Dock; the whole frame by default.
    SimulatedDisplay& visibleFrame(const Rect& frame);
    SimulatedDisplay& name(std::string name);
    // The display number; numbers count from 1 in the order displays were added.
    SimulatedDisplay& number(std::optional<std::uint32_t> number);
    // The display's UUID text; none by default.
    SimulatedDisplay& uuid(std::optional<std::string> uuid);
    void remove();

private:
    std::shared_ptr<simulated::DesktopState> state_;
    std::uint64_t key_;
};

} // namespace sashwright
