/*
 * Keeps key-down monitors and window-notification observers in maps keyed by an increasing
 * counter, and runs the matching ones at once when a test types a key or posts a notification.
 * Each subscription's cancel closure holds only a weak pointer to its map, so cancelling after
 * this object is gone does nothing. Delivery first collects weak pointers to the matching actions,
 * so an action that cancels itself or another subscription mid-delivery neither disturbs the loop
 * over the map nor runs a removed action.
 */
#include "Platforms/Simulated/SimulatedKeyEvents.h"

#include <vector>

namespace sashwright {

Subscription
SimulatedKeyEvents::addKeyDownMonitor(OwnWindowID window,
                                      std::function<KeyEventDisposition(const KeyEvent&)> monitor) {
    auto key = nextKey_++;
    monitors_->emplace(key, Monitor{window, std::make_shared<decltype(monitor)>(std::move(monitor))});
    // Weak so the subscription neither keeps the map alive nor reaches into it after this object
    // is destroyed.
    std::weak_ptr<std::map<std::uint64_t, Monitor>> weak = monitors_;
    return Subscription([weak, key] {
        if (auto monitors = weak.lock()) {
            monitors->erase(key);
        }
    });
}

Subscription SimulatedKeyEvents::observe(OwnWindowID window, WindowNotification notification,
                                         std::function<void()> action) {
    auto key = nextKey_++;
    observers_->emplace(
        key, Observer{window, notification, std::make_shared<std::function<void()>>(std::move(action))});
    std::weak_ptr<std::map<std::uint64_t, Observer>> weak = observers_;
    return Subscription([weak, key] {
        if (auto observers = weak.lock()) {
            observers->erase(key);
        }
    });
}

KeyEventDisposition SimulatedKeyEvents::type(const KeyEvent& event) {
    // Monitors may end themselves (or others) while handling the event.
    std::vector<std::weak_ptr<std::function<KeyEventDisposition(const KeyEvent&)>>> matching;
    for (const auto& [key, monitor] : *monitors_) {
        if (monitor.window == event.window) {
            matching.push_back(monitor.action);
        }
    }
    // Monitors run in key order, which is the order they were added; the first that swallows the
    // event stops the rest.
    for (const auto& weak : matching) {
        // A monitor erased earlier in this loop has lost its only owner in the map, so the lock
        // fails and it is skipped.
        auto action = weak.lock();
        if (action && *action && (*action)(event) == KeyEventDisposition::swallow) {
            return KeyEventDisposition::swallow;
        }
    }
    return KeyEventDisposition::passOn;
}

KeyEventDisposition SimulatedKeyEvents::type(OwnWindowID window, std::int32_t keyCode,
                                             ModifierFlags modifiers, std::string characters, bool isRepeat) {
    return type(KeyEvent{window, keyCode, modifiers, std::move(characters), isRepeat});
}

void SimulatedKeyEvents::post(OwnWindowID window, WindowNotification notification) {
    std::vector<std::weak_ptr<std::function<void()>>> matching;
    for (const auto& [key, observer] : *observers_) {
        if (observer.window == window && observer.notification == notification) {
            matching.push_back(observer.action);
        }
    }
    for (const auto& weak : matching) {
        if (auto action = weak.lock(); action && *action) {
            (*action)();
        }
    }
}

} // namespace sashwright
