#pragma once

#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11Geometry.h"
#include "Platforms/Linux/X11Result.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {

// What `_NET_WM_WINDOW_TYPE` says a client is (the first type this program knows).
enum class X11WindowType {
    normal,
    dialog,
    utility,
    splash,
    toolbar,
    menu,
    dock,
    desktop,
    notification,
    other
};

// `WM_CLASS`: instance and class names.
struct X11WindowClass {
    std::string instance;
    std::string className;

    friend bool operator==(const X11WindowClass&, const X11WindowClass&) = default;
};

// `_NET_WM_ALLOWED_ACTIONS`, reduced to what decides whether a window is an ordinary one.
struct X11AllowedActions {
    bool move = false;
    bool resize = false;
    bool minimize = false;
    bool maximize = false; // both directions
    bool fullScreen = false;
    bool close = false;

    friend bool operator==(const X11AllowedActions&, const X11AllowedActions&) = default;
};

// `_NET_WM_STATE` flags the program cares about.
struct X11WindowStates {
    bool hidden = false;
    bool fullScreen = false;
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    bool modal = false;
    bool sticky = false;
    bool shaded = false;

    bool maximized() const { return maximizedVertically || maximizedHorizontally; }
    friend bool operator==(const X11WindowStates&, const X11WindowStates&) = default;
};

// `WM_NORMAL_HINTS` size limits of the client area; absent when the client sets none. A client
// with resize increments only takes sizes of base + n × increment.
struct X11SizeHints {
    std::optional<X11Size> minimum;
    std::optional<X11Size> maximum;
    std::optional<X11Size> increment;

    friend bool operator==(const X11SizeHints&, const X11SizeHints&) = default;
};

// Reads and moves other clients' top-level windows through the window manager. Every read
// goes to the server (nothing is cached: the window manager changes things at any time); a
// window that has gone answers X11Error::gone.
class X11Windows {
public:
    // `_NET_WM_DESKTOP` value of a window shown on every desktop.
    static constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

    explicit X11Windows(X11Connection& connection) : x11_(connection) {}

    // Managed clients in the order they were mapped (`_NET_CLIENT_LIST`), and bottom to top.
    std::vector<xcb_window_t> clients();
    std::vector<xcb_window_t> clientsInStackingOrder();

    X11Result<std::uint32_t> pid(xcb_window_t window);
    X11Result<X11WindowClass> windowClass(xcb_window_t window);
    // `_NET_WM_NAME`, else `WM_NAME`.
    X11Result<std::string> title(xcb_window_t window);
    // Without the property, a transient window is a dialog and any other a normal window.
    X11Result<X11WindowType> type(xcb_window_t window);
    X11Result<xcb_window_t> transientFor(xcb_window_t window);
    X11Result<X11AllowedActions> allowedActions(xcb_window_t window);
    X11Result<X11WindowStates> states(xcb_window_t window);
    X11Result<std::uint32_t> desktop(xcb_window_t window);
    X11Result<X11SizeHints> sizeHints(xcb_window_t window);
    // `_NET_FRAME_EXTENTS`; zero on every side when the window manager gives none.
    X11Result<X11FrameExtents> frameExtents(xcb_window_t window);
    // The client area in root coordinates.
    X11Result<X11Rect> clientGeometry(xcb_window_t window);
    // The outer frame (client area plus decorations) in root coordinates.
    X11Result<X11Rect> frame(xcb_window_t window);

    std::optional<std::uint32_t> currentDesktop();
    std::optional<xcb_window_t> activeWindow();

    // Asks the window manager to give the window this outer frame. Maximised states are
    // removed first, since a maximised window ignores moves. nullopt once the request is sent.
    std::optional<X11Error> setFrame(xcb_window_t window, const X11Rect& outer);
    // Raises and focuses the window (un-minimising it), the way a pager asks.
    std::optional<X11Error> activate(xcb_window_t window);
    std::optional<X11Error> minimize(xcb_window_t window);
    std::optional<X11Error> restore(xcb_window_t window) { return activate(window); }
    std::optional<X11Error> setFullScreen(xcb_window_t window, bool fullScreen);
    std::optional<X11Error> close(xcb_window_t window);

    // Asks for the window's moves, resizes, mapping and property changes.
    std::optional<X11Error> watch(xcb_window_t window);

private:
    X11Result<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type);
    std::optional<X11Error> exists(xcb_window_t window);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

    X11Connection& x11_;
};

} // namespace sashwright
