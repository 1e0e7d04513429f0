#pragma once

#include "Platform/AXUIElement.h"
#include "Platforms/Linux/X11Clients.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11ScreenSpace.h"
#include "Platforms/Linux/X11Windows.h"

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace sashwright {

// What the elements of one LinuxAccessibility share. Safe to use from any thread.
struct LinuxAXContext {
    LinuxAXContext(X11Connection& connection, X11Clients& clients, X11ScreenSpace& space)
        : x11(connection), clients(clients), space(space), windows(connection) {}

    X11Connection& x11;
    X11Clients& clients;
    X11ScreenSpace& space;
    X11Windows windows;

    // The outer frame last asked of each window, for a moment. A position write and a size
    // write follow each other faster than the window manager applies them; each must build
    // on the frame the other asked for, not on the one still shown.
    struct Request {
        X11Rect frame;
        std::chrono::steady_clock::time_point at;
    };
    std::mutex requestsLock;
    std::unordered_map<xcb_window_t, Request> requests;

    // Asks for the events the last requests caused to be read soon. Any thread.
    std::function<void()> drainSoon;
};

// An accessibility element on X11: an application (a process owning managed clients), a
// managed client window, or one of a window's title-bar buttons (minimise, zoom, full screen),
// which exist when `_NET_WM_ALLOWED_ACTIONS` allows the action.
class LinuxAXElement final : public AXElementBackend {
public:
    enum class Kind { application, window, button };
    enum class Button { minimize = 1, zoom = 2, fullScreen = 3 };

    static AXUIElement application(std::weak_ptr<LinuxAXContext> context, ProcessID pid);
    static AXUIElement window(std::weak_ptr<LinuxAXContext> context, xcb_window_t window, ProcessID pid);
    static AXUIElement button(std::weak_ptr<LinuxAXContext> context, xcb_window_t window, ProcessID pid,
                              Button which);

    LinuxAXElement(std::weak_ptr<LinuxAXContext> context, Kind kind, ProcessID pid, xcb_window_t window,
                   int button);

    Kind kind() const { return kind_; }
    ProcessID processID() const { return pid_; }
    xcb_window_t xid() const { return window_; }
    // The context these elements belong to, for telling apart elements of two backends.
    const void* owner() const { return owner_; }

    bool isEqual(const AXElementBackend& other) const override;
    std::size_t hash() const override;
    AXResult<AXAttributeValue> copyAttributeValue(std::string_view attribute) const override;
    AXError setAttributeValue(std::string_view attribute, const AXAttributeValue& value) const override;
    AXResult<ProcessID> pid() const override;
    // X requests are answered by the server, not by the application, so nothing waits on it.
    void setMessagingTimeout(double seconds) const override;

private:
    AXResult<AXAttributeValue> applicationAttribute(LinuxAXContext& context,
                                                    std::string_view attribute) const;
    AXResult<AXAttributeValue> windowAttribute(LinuxAXContext& context, std::string_view attribute) const;
    AXError writeFrame(LinuxAXContext& context, std::string_view attribute,
                       const AXAttributeValue& value) const;

    std::weak_ptr<LinuxAXContext> context_;
    const void* owner_;
    Kind kind_;
    ProcessID pid_;
    xcb_window_t window_;
    int button_;
};

} // namespace sashwright
