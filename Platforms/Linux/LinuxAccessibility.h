#pragma once

#include "Platform/Accessibility.h"
#include "Platforms/Linux/LinuxAXElement.h"
#include "Platforms/Linux/LinuxAXObserver.h"
#include "Platforms/Linux/X11Clients.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11ScreenSpace.h"

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sashwright {

// Accessibility on X11. Access ("trust") is a reachable display with an EWMH window manager;
// elements are processes and their managed clients; observers hear of clients appearing,
// disappearing, moving, resizing, being minimised and restored, and of the focus, on the main
// thread after each batch of X events.
class LinuxAccessibility final : public Accessibility {
public:
    LinuxAccessibility(X11Connection& connection, X11EventHub& hub, X11Clients& clients,
                       X11ScreenSpace& space);
    ~LinuxAccessibility() override;
    LinuxAccessibility(const LinuxAccessibility&) = delete;
    LinuxAccessibility& operator=(const LinuxAccessibility&) = delete;

    bool isProcessTrusted() override;
    // There is nothing to grant on X11; the guidance tells what to run instead.
    void promptForTrust() override {}
    AXUIElement applicationElement(ProcessID pid) override;
    AXResult<std::shared_ptr<AXObserver>> createObserver(ProcessID pid, AXObserverCallback callback) override;
    // Fires when a window manager starts or ends, and when the connection breaks.
    Subscription observeTrustListChanged(std::function<void()> handler) override;

    // The element of a client window.
    AXUIElement windowElement(xcb_window_t window, ProcessID pid);

private:
    void clientChanged(const X11ClientEvent& event);
    void deliver(ProcessID pid, const AXUIElement& subject, const std::string& notification);
    void trustListChanged();

    X11Connection& x11_;
    X11Clients& clients_;
    std::shared_ptr<LinuxAXContext> context_;
    std::vector<std::weak_ptr<LinuxAXObserver>> observers_;
    std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> trustHandlers_;
    std::uint64_t nextKey_ = 1;
    bool connectionLost_ = false;
    std::shared_ptr<LinuxAccessibility*> self_;
    Subscription clientEvents_;
    Subscription drains_;
};

} // namespace sashwright
