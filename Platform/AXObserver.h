#pragma once

#include "Platform/AXUIElement.h"

#include <functional>
#include <string>
#include <string_view>

namespace sashwright {

// Called on the main thread with the element the notification is about (for
// "AXWindowCreated" and "AXFocusedWindowChanged" registered on an application: the
// window) and the notification's name.
using AXObserverCallback = std::function<void(const AXUIElement& element, const std::string& notification)>;

// An accessibility observer for one process. Notifications are delivered only while the
// observer is attached to the main run loop, and never after the observer is destroyed.
// Main thread only.
class AXObserver {
public:
    virtual ~AXObserver() = default;

    // Asks for `notification` about `element` (an element of this observer's process).
    virtual AXError addNotification(const AXUIElement& element, std::string_view notification) = 0;
    virtual AXError removeNotification(const AXUIElement& element, std::string_view notification) = 0;

    // Adds or removes the observer's source on the main run loop (idempotent).
    virtual void attachToMainRunLoop() = 0;
    virtual void detachFromMainRunLoop() = 0;
};

} // namespace sashwright
