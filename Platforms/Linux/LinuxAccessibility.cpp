/*
 * Turns X11 client changes into accessibility notifications for observers that watch one process
 * each, and tells trust handlers when the window manager changes or the connection breaks. The
 * constructor hooks the client tracker and the event hub's after-drain step. Both callbacks hold
 * only a weak pointer to `self_`, so they do nothing once the destructor resets it. Observers are
 * held weakly and pruned on each creation and delivery. Trust handlers sit in a map by key, so a
 * Subscription can remove exactly its own handler.
 */
#include "Platforms/Linux/LinuxAccessibility.h"

#include "Platform/AXNames.h"

#include <signal.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace sashwright {

namespace {

// Changes with no notification, such as windowManagerChanged, fall to the default and yield
// nothing; clientChanged handles that one before asking.
std::optional<std::string_view> notificationFor(X11ClientChange change) {
    switch (change) {
    case X11ClientChange::appeared:
        return ax::windowCreated;
    case X11ClientChange::disappeared:
        return ax::elementDestroyed;
    case X11ClientChange::moved:
        return ax::windowMoved;
    case X11ClientChange::resized:
        return ax::windowResized;
    case X11ClientChange::minimized:
        return ax::windowMiniaturized;
    case X11ClientChange::restored:
        return ax::windowDeminiaturized;
    case X11ClientChange::activated:
        return ax::focusedWindowChanged;
    default:
        return std::nullopt;
    }
}

} // namespace

// `self_` is a shared box holding `this`; callbacks capture a weak_ptr to it instead of `this`, so
// they can tell whether the object still exists.
LinuxAccessibility::LinuxAccessibility(X11Connection& connection, X11EventHub& hub, X11Clients& clients,
                                       X11ScreenSpace& space)
    : x11_(connection), clients_(clients),
      context_(std::make_shared<LinuxAXContext>(connection, clients, space)),
      self_(std::make_shared<LinuxAccessibility*>(this)) {
    // The context is shared with elements and may outlive this object; the destructor clears this
    // hook again.
    context_->drainSoon = [&hub] { hub.drainSoon(); };
    std::weak_ptr<LinuxAccessibility*> weak = self_;
    clientEvents_ = clients.observe([weak](const X11ClientEvent& event) {
        if (auto self = weak.lock()) {
            (*self)->clientChanged(event);
        }
    });
    // Fires once per lost connection: `connectionLost_` stays set, so later drains that still see
    // the error do not notify trust handlers again.
    drains_ = hub.afterDrain([weak] {
        auto self = weak.lock();
        if (self && !(*self)->connectionLost_ && (*self)->x11_.hasError()) {
            (*self)->connectionLost_ = true;
            (*self)->trustListChanged();
        }
    });
}

LinuxAccessibility::~LinuxAccessibility() {
    // Resetting first expires every weak copy, so pending callbacks, Subscriptions and any
    // delivery loop still running stop touching this object.
    self_.reset();
    // Elements still held elsewhere answer invalidUIElement from now on.
    context_->drainSoon = nullptr;
}

bool LinuxAccessibility::isProcessTrusted() {
    // Both must hold: a connection in error answers false even if a window manager was seen.
    return !x11_.hasError() && x11_.hasWindowManager();
}

AXUIElement LinuxAccessibility::applicationElement(ProcessID pid) {
    return LinuxAXElement::application(context_, pid);
}

AXUIElement LinuxAccessibility::windowElement(xcb_window_t window, ProcessID pid) {
    return LinuxAXElement::window(context_, window, pid);
}

AXResult<std::shared_ptr<AXObserver>> LinuxAccessibility::createObserver(ProcessID pid,
                                                                         AXObserverCallback callback) {
    if (!isProcessTrusted()) {
        return AXError::apiDisabled;
    }
    // A pid counts as alive if the tracker knows a client of it, or if kill with signal 0 succeeds
    // or fails with EPERM (the process exists under another user). The `pid > 0` test keeps kill
    // away from 0 and negatives, which address process groups.
    const bool alive = !clients_.clientsOf(static_cast<std::uint32_t>(pid)).empty() ||
                       (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM));
    // Even a pid with tracked clients is refused when it is zero or below.
    if (pid <= 0 || !alive) {
        return AXError::cannotComplete;
    }
    auto observer = std::make_shared<LinuxAXObserver>(pid, context_.get(), std::move(callback));
    // Only a weak_ptr is kept; the observer lives as long as the caller holds the returned
    // pointer, and dead entries are dropped here so the list does not grow.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(observer);
    return std::shared_ptr<AXObserver>(observer);
}

Subscription LinuxAccessibility::observeTrustListChanged(std::function<void()> handler) {
    // Keys count up from 1 and are never reused, so an old Subscription cannot remove a newer
    // handler. The handler is boxed in a shared_ptr so a snapshot keeps it callable even if it is
    // erased mid-call.
    const std::uint64_t key = nextKey_++;
    trustHandlers_.emplace(key, std::make_shared<std::function<void()>>(std::move(handler)));
    std::weak_ptr<LinuxAccessibility*> weak = self_;
    // Cancelling after this object is gone does nothing.
    return Subscription([weak, key] {
        if (auto self = weak.lock()) {
            (*self)->trustHandlers_.erase(key);
        }
    });
}

void LinuxAccessibility::clientChanged(const X11ClientEvent& event) {
    // A window manager starting or stopping changes trust, not a window, so no window notification
    // follows.
    if (event.change == X11ClientChange::windowManagerChanged) {
        trustListChanged();
        return;
    }
    if (event.change == X11ClientChange::disappeared) {
        // Pending requests for a vanished window are dropped; `requests` is only touched under
        // `requestsLock`.
        std::lock_guard<std::mutex> guard(context_->requestsLock);
        context_->requests.erase(event.window);
    }
    const auto notification = notificationFor(event.change);
    // A pid of 0 means the client's process is unknown, and no observer can be created for it.
    if (!notification || event.pid == 0) {
        return;
    }
    const auto pid = static_cast<ProcessID>(event.pid);
    deliver(pid, windowElement(event.window, pid), std::string(*notification));
}

void LinuxAccessibility::deliver(ProcessID pid, const AXUIElement& subject, const std::string& notification) {
    // Matching observers are locked into strong pointers before any callback runs, so a callback
    // that drops or creates observers does not disturb this loop.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<LinuxAXObserver>> listening;
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock(); observer && observer->pid() == pid) {
            listening.push_back(std::move(observer));
        }
    }
    const AXUIElement application = applicationElement(pid);
    const std::weak_ptr<LinuxAccessibility*> alive = self_;
    for (const auto& observer : listening) {
        // A callback may destroy this object; stop before the next observer is reached.
        if (alive.expired()) {
            return;
        }
        observer->deliver(subject, application, notification);
    }
}

void LinuxAccessibility::trustListChanged() {
    // Handlers run from a snapshot so they may subscribe or unsubscribe during the loop; one
    // removed by an earlier handler is skipped by the `contains` check.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> snapshot(
        trustHandlers_.begin(), trustHandlers_.end());
    const std::weak_ptr<LinuxAccessibility*> alive = self_;
    for (const auto& [key, handler] : snapshot) {
        if (alive.expired()) {
            return;
        }
        if (trustHandlers_.contains(key)) {
            (*handler)();
        }
    }
}

} // namespace sashwright
