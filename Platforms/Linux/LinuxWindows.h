#pragma once

#include "Platform/WeakOwner.h"
#include "Platform/WindowAccess.h"
#include "Platforms/Linux/X11Clients.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11ScreenSpace.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sashwright {

// Other applications' windows on X11. Access ("trust") is a reachable display with an EWMH
// window manager; a window is a managed client (`_NET_CLIENT_LIST`), named by its X id, and
// owned by its process, or by the group that stands for one where no local process is known
// (`X11Clients`). Nothing here waits for another application
// (the server answers), so calls never block and placement runs inline.
//
// A read gathers every fact of a window in one round trip (of many windows, in one for all).
// A frame is one `_NET_MOVERESIZE_WINDOW` request, position and size together, held until
// `flush`. After the requests of a flush, a `_NET_REQUEST_FRAME_EXTENTS` for a window of the
// program's own goes to the window manager as well: it carries requests out in order, so
// once it has answered that one (by setting the property), every frame asked before it has
// been carried out. Until then reads of those windows say `settling`: a window manager that
// takes its time is never judged on a frame it has not applied yet.
//
// Main thread only.
class LinuxWindows final : public WindowAccess {
public:
    // How long an unanswered fence keeps its windows settling: a window manager that claims
    // to answer but does not must not keep them so for good.
    static constexpr std::chrono::milliseconds fenceTimeout{3000};

    LinuxWindows(X11Connection& connection, X11EventHub& hub, X11Clients& clients, X11ScreenSpace& space);
    ~LinuxWindows() override;
    LinuxWindows(const LinuxWindows&) = delete;
    LinuxWindows& operator=(const LinuxWindows&) = delete;

    bool isTrusted() override;
    // There is nothing to grant on X11; the guidance tells what to run instead.
    void promptForTrust() override {}
    // Fires when a window manager starts or ends, and when the connection breaks.
    Subscription observeTrustChanged(std::function<void()> handler) override;
    bool callsMayBlock() const override { return false; }

    WindowRead read(WindowHandle window) override;
    std::vector<WindowRead> read(std::span<const WindowHandle> windows) override;
    void setFrame(WindowHandle window, const Rect& frame) override;
    void flush() override;

    Result<std::vector<WindowHandle>, WindowError> windowsOf(ProcessID pid) override;
    std::optional<WindowHandle> focusedWindow(ProcessID pid) override;
    Result<Subscription, WindowError> observe(ProcessID pid, WindowEventHandler handler) override;

    static WindowHandle handle(xcb_window_t window) { return WindowHandle{window}; }
    static xcb_window_t xid(WindowHandle handle) { return static_cast<xcb_window_t>(handle.value); }

    // Whether the window manager answers the requests that show frames carried out.
    bool hasFences() const { return fenceWindow_ != XCB_NONE && fencesSupported_; }

private:
    struct Observation {
        ProcessID pid = 0;
        WindowEventHandler handler;
        bool active = true;
    };
    struct Pending {
        std::uint64_t fence = 0;
        std::chrono::steady_clock::time_point since;
    };

    void clientChanged(const X11ClientEvent& event);
    void eventArrived(const xcb_generic_event_t& event);
    void trustChanged();
    void learnSupport();
    bool isSettling(xcb_window_t window);
    WindowRead info(xcb_window_t window, const X11Result<X11WindowFacts>& facts);

    X11Connection& x11_;
    X11EventHub& hub_;
    X11Clients& clients_;
    X11ScreenSpace& space_;
    X11Windows windows_;
    std::vector<std::shared_ptr<Observation>> observations_;
    Signal<> trustChanged_;
    bool connectionLost_ = false;

    // A read stands for the window until an event about it arrives (the server tells of every
    // change to what is read), or until it is written: a window is read again only when
    // something happened to it.
    struct Remembered {
        std::uint64_t readAt = 0;
        X11Result<X11WindowFacts> facts = X11Error::failed;
    };
    std::unordered_map<xcb_window_t, Remembered> remembered_;

    // Frame requests not yet flushed, and those flushed but not yet known carried out.
    bool written_ = false;
    std::unordered_map<xcb_window_t, Pending> pending_;
    std::vector<xcb_window_t> unflushed_;
    xcb_window_t fenceWindow_ = XCB_NONE;
    bool fencesSupported_ = false;
    std::uint64_t fencesSent_ = 0;
    std::uint64_t fencesAnswered_ = 0;

    OwnerToken<LinuxWindows> self_;
    Subscription clientEvents_;
    Subscription listening_;
    Subscription drains_;
};

} // namespace sashwright
