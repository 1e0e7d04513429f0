#pragma once

#include "Platform/Displays.h"
#include "Platform/Signal.h"
#include "Platform/WeakOwner.h"
#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11Monitors.h"
#include "Platforms/Linux/X11ScreenSpace.h"

#include <map>
#include <memory>

namespace sashwright {

// The displays on X11: RandR monitors, primary first, in the platform's bottom-left space;
// the visible frame is the monitor's usable area (less the docks on it). A monitor's stable
// identifier comes from its EDID, else from its name (the connector). Changes of monitors and
// of the usable areas are reported.
class LinuxDisplays final : public Displays {
public:
    LinuxDisplays(X11Connection& connection, X11EventHub& hub, X11ScreenSpace& space);
    ~LinuxDisplays() override;
    LinuxDisplays(const LinuxDisplays&) = delete;
    LinuxDisplays& operator=(const LinuxDisplays&) = delete;

    std::vector<ScreenDescription> screens() override;
    // The monitor's stable identifier (see X11Monitor::id), also for monitors without an EDID.
    std::optional<std::string> uuidText(std::uint32_t displayNumber) override;
    Subscription observeScreenParameters(std::function<void()> handler) override;

    // A monitor in the platform's terms (points), for a known primary monitor.
    static ScreenDescription describe(const X11Monitor& monitor, const X11Rect& primary,
                                      double pixelsPerPoint = 1);

private:
    X11ScreenSpace& space_;
    X11Monitors monitors_;
    Signal<> screensChanged_;
    bool changed_ = false;
    OwnerToken<LinuxDisplays> self_;
    Subscription events_;
    Subscription drains_;
};

} // namespace sashwright
