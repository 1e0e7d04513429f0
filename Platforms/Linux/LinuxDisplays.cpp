#include "Platforms/Linux/LinuxDisplays.h"

#include <utility>
#include <vector>

namespace sashwright {

LinuxDisplays::LinuxDisplays(X11Connection& connection, X11EventHub& hub, X11ScreenSpace& space)
    : space_(space), monitors_(connection), self_(std::make_shared<LinuxDisplays*>(this)) {
    monitors_.watch();
    // The work area is a root property; docks coming and going change it.
    connection.watchRoot();
    std::weak_ptr<LinuxDisplays*> weak = self_;
    events_ = hub.listen([weak](const xcb_generic_event_t& event) {
        if (auto self = weak.lock(); self && (*self)->monitors_.isChange(event)) {
            (*self)->changed_ = true;
        }
    });
    drains_ = hub.afterDrain([weak] {
        auto self = weak.lock();
        if (!self || !(*self)->changed_) {
            return;
        }
        (*self)->changed_ = false;
        // Windows are read against the primary monitor: follow it before anyone asks.
        (*self)->space_.refresh();
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> snapshot(
            (*self)->handlers_.begin(), (*self)->handlers_.end());
        for (const auto& [key, handler] : snapshot) {
            if (weak.expired()) {
                return;
            }
            if ((*self)->handlers_.contains(key)) {
                (*handler)();
            }
        }
    });
}

LinuxDisplays::~LinuxDisplays() {
    self_.reset();
}

ScreenDescription LinuxDisplays::describe(const X11Monitor& monitor, const X11Rect& primary,
                                          double pixelsPerPoint) {
    ScreenDescription screen;
    screen.number = monitor.number;
    screen.frame = X11ScreenSpace::toPlatform(monitor.frame, primary, pixelsPerPoint);
    screen.visibleFrame = X11ScreenSpace::toPlatform(monitor.usable, primary, pixelsPerPoint);
    screen.localizedName = monitor.name;
    return screen;
}

std::vector<ScreenDescription> LinuxDisplays::screens() {
    const std::vector<X11Monitor> monitors = space_.refresh();
    std::vector<ScreenDescription> screens;
    if (monitors.empty()) {
        return screens;
    }
    const X11Rect primary = monitors.front().frame;
    screens.reserve(monitors.size());
    for (const X11Monitor& monitor : monitors) {
        screens.push_back(describe(monitor, primary, space_.pixelsPerPoint()));
    }
    return screens;
}

std::optional<std::string> LinuxDisplays::uuidText(std::uint32_t displayNumber) {
    for (const X11Monitor& monitor : monitors_.current()) {
        if (monitor.number == displayNumber) {
            return monitor.id;
        }
    }
    return std::nullopt;
}

Subscription LinuxDisplays::observeScreenParameters(std::function<void()> handler) {
    const std::uint64_t key = nextKey_++;
    handlers_.emplace(key, std::make_shared<std::function<void()>>(std::move(handler)));
    std::weak_ptr<LinuxDisplays*> weak = self_;
    return Subscription([weak, key] {
        if (auto self = weak.lock()) {
            (*self)->handlers_.erase(key);
        }
    });
}

} // namespace sashwright
