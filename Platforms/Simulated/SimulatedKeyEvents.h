#pragma once

#include "Platform/KeyEvents.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace sashwright {

// Key input to the program's own windows in the simulated desktop. Typing and window
// changes are delivered at once, as the event loop would dispatch them.
class SimulatedKeyEvents : public KeyEvents {
public:
    Subscription addKeyDownMonitor(OwnWindowID window,
                                   std::function<KeyEventDisposition(const KeyEvent&)> monitor) override;
    Subscription observe(OwnWindowID window, WindowNotification notification,
                         std::function<void()> action) override;
    void beep() override { ++beeps_; }

    // The user types a key in `window`; answers whether a monitor swallowed it.
    KeyEventDisposition type(const KeyEvent& event);
    KeyEventDisposition type(OwnWindowID window, std::int32_t keyCode, ModifierFlags modifiers = 0,
                             std::string characters = "", bool isRepeat = false);
    // The window loses keyboard focus, or is about to close.
    void post(OwnWindowID window, WindowNotification notification);

    int beeps() const { return beeps_; }
    std::size_t monitorCount() const { return monitors_->size(); }
    std::size_t observerCount() const { return observers_->size(); }

private:
    struct Monitor {
        OwnWindowID window;
        std::shared_ptr<std::function<KeyEventDisposition(const KeyEvent&)>> action;
    };
    struct Observer {
        OwnWindowID window;
        WindowNotification notification;
        std::shared_ptr<std::function<void()>> action;
    };

    std::uint64_t nextKey_ = 1;
    std::shared_ptr<std::map<std::uint64_t, Monitor>> monitors_ =
        std::make_shared<std::map<std::uint64_t, Monitor>>();
    std::shared_ptr<std::map<std::uint64_t, Observer>> observers_ =
        std::make_shared<std::map<std::uint64_t, Observer>>();
    int beeps_ = 0;
};

} // namespace sashwright
