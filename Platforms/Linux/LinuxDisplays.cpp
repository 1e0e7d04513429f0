/*
 * Describes the RandR monitors as platform screens and tells subscribers when they change. The
 * event listener only sets `changed_` when X11Monitors recognises a change; the after-drain step
 * clears it, refreshes the screen space and publishes once. A burst of change events in one batch
 * therefore gives a single notification. Both callbacks reach the object through a WeakOwner that
 * the destructor releases first, so they stop once it is gone.
 */
#include "Platforms/Linux/LinuxDisplays.h"

#include <utility>
#include <vector>

namespace sashwright {

LinuxDisplays::LinuxDisplays(X11Connection& connection, X11EventHub& hub, X11ScreenSpace& space)
    : space_(space), monitors_(connection), self_(this) {
    monitors_.watch();
    // The work area is a root property; docks coming and going change it.
    connection.watchRoot();
    WeakOwner<LinuxDisplays> weak = self_.weak();
    events_ = hub.listen([weak](const xcb_generic_event_t& event) {
        if (auto* self = weak.get(); self && self->monitors_.isChange(event)) {
            self->changed_ = true;
        }
    });
    drains_ = hub.afterDrain([weak] {
        auto* self = weak.get();
        if (!self || !self->changed_) {
            return;
        }
        // Cleared before publishing, so a change seen while handlers run is reported on the next
        // drain rather than lost.
        self->changed_ = false;
        // Windows are read against the primary monitor: follow it before anyone asks.
        self->space_.refresh();
        self->screensChanged_.publish();
    });
}

LinuxDisplays::~LinuxDisplays() {
    self_.release();
}

ScreenDescription LinuxDisplays::describe(const X11Monitor& monitor, const X11Rect& primary,
                                          double pixelsPerPoint) {
    // Both frames are converted against the same primary frame and scale, so the visible frame
    // stays inside the full frame in platform coordinates.
    ScreenDescription screen;
    screen.number = monitor.number;
    screen.frame = X11ScreenSpace::toPlatform(monitor.frame, primary, pixelsPerPoint);
    screen.visibleFrame = X11ScreenSpace::toPlatform(monitor.usable, primary, pixelsPerPoint);
    screen.localizedName = monitor.name;
    return screen;
}

std::vector<ScreenDescription> LinuxDisplays::screens() {
    // Each call re-reads the monitors through the screen space; no monitors gives an empty list.
    const std::vector<X11Monitor> monitors = space_.refresh();
    std::vector<ScreenDescription> screens;
    if (monitors.empty()) {
        return screens;
    }
    // The first monitor is the primary, and every screen is placed relative to its frame.
    const X11Rect primary = monitors.front().frame;
    screens.reserve(monitors.size());
    for (const X11Monitor& monitor : monitors) {
        screens.push_back(describe(monitor, primary, space_.pixelsPerPoint()));
    }
    return screens;
}

std::optional<std::string> LinuxDisplays::uuidText(std::uint32_t displayNumber) {
    // Reads the watched monitor list without refreshing it; a number not in it yields nothing.
    for (const X11Monitor& monitor : monitors_.current()) {
        if (monitor.number == displayNumber) {
            return monitor.id;
        }
    }
    return std::nullopt;
}

Subscription LinuxDisplays::observeScreenParameters(std::function<void()> handler) {
    return screensChanged_.connect(std::move(handler));
}

} // namespace sashwright
