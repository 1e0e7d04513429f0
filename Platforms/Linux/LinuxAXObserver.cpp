/*
 * For one process, collects the element and notification pairs a client registered.
 * LinuxAccessibility reports notifications through deliver, which passes one on only when a
 * registration matches and the observer is attached. Registration accepts only elements of the
 * same context and process, and only the seven notification names listed below.
 */
#include "Platforms/Linux/LinuxAXObserver.h"

#include "Platform/AXNames.h"
#include "Platforms/Linux/LinuxAXElement.h"

#include <algorithm>
#include <array>

namespace sashwright {

namespace {

constexpr std::array<std::string_view, 7> knownNotifications = {
    ax::windowCreated, ax::focusedWindowChanged, ax::windowMiniaturized, ax::windowDeminiaturized,
    ax::windowMoved,   ax::windowResized,        ax::elementDestroyed};

} // namespace

LinuxAXObserver::LinuxAXObserver(ProcessID pid, const void* owner, AXObserverCallback callback)
    : pid_(pid), owner_(owner), callback_(std::move(callback)) {}

// Matches on the owner context as well as the pid, so an element from another backend with the
// same pid is refused.
bool LinuxAXObserver::isOwnElement(const AXUIElement& element) const {
    const auto* backend = dynamic_cast<const LinuxAXElement*>(element.backend());
    return backend != nullptr && backend->owner() == owner_ && backend->processID() == pid_;
}

bool LinuxAXObserver::asked(const AXUIElement& element, std::string_view notification) const {
    return std::any_of(registrations_.begin(), registrations_.end(), [&](const auto& registration) {
        return registration.second == notification && registration.first == element;
    });
}

AXError LinuxAXObserver::addNotification(const AXUIElement& element, std::string_view notification) {
    if (element.isNull() || !isOwnElement(element)) {
        return AXError::illegalArgument;
    }
    if (std::find(knownNotifications.begin(), knownNotifications.end(), notification) ==
        knownNotifications.end()) {
        return AXError::notificationUnsupported;
    }
    // A window that is already gone can tell nothing any more.
    if (dynamic_cast<const LinuxAXElement*>(element.backend())->kind() != LinuxAXElement::Kind::application) {
        auto role = element.copyAttributeValue(ax::role);
        if (!role.ok() && role.error() == AXError::invalidUIElement) {
            return AXError::invalidUIElement;
        }
    }
    if (asked(element, notification)) {
        return AXError::notificationAlreadyRegistered;
    }
    // Registrations sit in a plain vector in order of arrival; lookups scan all of it, and removal
    // takes the first match.
    registrations_.emplace_back(element, std::string(notification));
    return AXError::success;
}

AXError LinuxAXObserver::removeNotification(const AXUIElement& element, std::string_view notification) {
    auto found = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto& registration) {
        return registration.second == notification && registration.first == element;
    });
    if (found == registrations_.end()) {
        return AXError::notificationNotRegistered;
    }
    registrations_.erase(found);
    return AXError::success;
}

void LinuxAXObserver::deliver(const AXUIElement& subject, const AXUIElement& application,
                              const std::string& notification) {
    // Whether to call back is decided before a destroyed element's registrations are erased, so
    // the destruction itself still reaches those who asked about that element. A registration on
    // the application also catches notifications about its windows.
    const bool wanted = asked(subject, notification) || asked(application, notification);
    // A destroyed window's registrations go with it (its number may be given to another).
    if (notification == ax::elementDestroyed) {
        std::erase_if(registrations_,
                      [&](const auto& registration) { return registration.first == subject; });
    }
    if (!wanted || !attached_ || !callback_) {
        return;
    }
    // The callback runs from a local copy, so the call does not rely on callback_ staying as it is
    // while it runs.
    auto callback = callback_;
    callback(subject, notification);
}

} // namespace sashwright
