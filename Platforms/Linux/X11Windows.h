#pragma once

#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11Error.h"
#include "Platforms/Linux/X11Geometry.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sashwright {

// What `_NET_WM_WINDOW_TYPE` says a client is (the first type this program knows; without one,
// a dialog when transient and a normal window otherwise).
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
    std::optional<X11Size> base;

    friend bool operator==(const X11SizeHints&, const X11SizeHints&) = default;
};

// Everything the program reads about one client, gathered in one round trip.
struct X11WindowFacts {
    // The client area in root coordinates.
    X11Rect client;
    X11FrameExtents extents;
    // `_NET_WM_PID` as the client states it (format 32); 0 when it names none.
    std::uint32_t pid = 0;
    // `WM_CLIENT_MACHINE`: the host the client says it runs on; empty when it does not say.
    std::string clientMachine;
    // `WM_CLIENT_LEADER`: the window that stands for all windows of the client.
    xcb_window_t leader = XCB_NONE;
    // The local process whose connection made the window, as the server knows it (X Resource
    // extension); none for a client over the network, or a server that cannot say.
    std::optional<std::uint32_t> creatorPid;
    X11WindowClass windowClass;
    X11WindowType type = X11WindowType::normal;
    // `WM_TRANSIENT_FOR` names another window.
    bool transient = false;
    X11WindowStates states;
    // `_NET_WM_ALLOWED_ACTIONS`; none when the window manager does not list actions.
    std::optional<X11AllowedActions> actions;
    X11SizeHints hints;
    // `_NET_WM_NAME`, else `WM_NAME`; cut short after 1 KiB.
    std::string title;
    std::optional<std::uint32_t> desktop;
    // The window's parent: the window manager's frame, or the root.
    xcb_window_t parent = XCB_NONE;
    // The root's child on top at the window's origin (XCB_NONE: none there). When it is the
    // parent, the parent is known to be a child of the root without asking.
    xcb_window_t topAtOrigin = XCB_NONE;

    // The outer frame: the client area plus decorations.
    X11Rect frame() const {
        return X11Rect{client.x - extents.left, client.y - extents.top,
                       client.width + extents.left + extents.right,
                       client.height + extents.top + extents.bottom};
    }
    friend bool operator==(const X11WindowFacts&, const X11WindowFacts&) = default;
};

// Whose a window is: the process that owns it, or the key its windows are grouped by where
// no local process is known.
struct X11Owner {
    // A local process; 0 when none is known.
    std::uint32_t pid = 0;
    // The window was made by this program.
    bool own = false;
    // Without a process: "leader <id>" for the windows of one client leader, else
    // "class <class>" for those of one `WM_CLASS`, else "window <id>".
    std::string group;

    friend bool operator==(const X11Owner&, const X11Owner&) = default;
};

// A window's owner. `_NET_WM_PID` is believed when `WM_CLIENT_MACHINE` names this host
// (`host`); else the process the server says made the window; a window that names a process
// but no machine is believed only where the server cannot say. The program's own windows are
// those its process made, as the server says: a window of another process that claims the
// program's pid is that other process's (only a server that cannot say leaves the claim to
// decide).
X11Owner ownerOf(const X11WindowFacts& facts, xcb_window_t window, std::string_view host,
                 std::uint32_t ownPid);

// Whether two host names name the same machine: equal but for case, or equal in their first
// label where one of them is not fully qualified.
bool sameHost(std::string_view a, std::string_view b);

// The parts of a read of everything that one change can make stale, one bit each: the
// geometry (client area and parent), then one per property or pair of properties.
namespace X11FactPart {
inline constexpr std::uint16_t geometry = 1 << 0;
inline constexpr std::uint16_t extents = 1 << 1;
inline constexpr std::uint16_t owner = 1 << 2; // pid, client machine, leader, creator
inline constexpr std::uint16_t windowClass = 1 << 3;
inline constexpr std::uint16_t type = 1 << 4; // window type and transient-for
inline constexpr std::uint16_t states = 1 << 5;
inline constexpr std::uint16_t actions = 1 << 6;
inline constexpr std::uint16_t hints = 1 << 7;
inline constexpr std::uint16_t name = 1 << 8; // both names
inline constexpr std::uint16_t desktop = 1 << 9;
inline constexpr std::uint16_t all = (1 << 10) - 1;
inline constexpr int count = 10;
} // namespace X11FactPart

// Reads and moves other clients' top-level windows through the window manager. Every read
// goes to the server (nothing is cached: the window manager changes things at any time); a
// window that has gone answers X11Error::gone. Reads of many facts, or of many windows, send
// every request before waiting for the first answer.
class X11Windows {
public:
    // `_NET_WM_DESKTOP` value of a window shown on every desktop.
    static constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

    explicit X11Windows(X11Connection& connection)
        : x11_(connection), clientLeader_(connection.atom("WM_CLIENT_LEADER")) {}

    // A property of any type, or why there is none.
    X11Result<std::shared_ptr<xcb_get_property_reply_t>> property(xcb_window_t window, xcb_atom_t atom);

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
    // Everything at once, for each window, in one round trip for all of them.
    std::vector<X11Result<X11WindowFacts>> facts(const std::vector<xcb_window_t>& windows);
    X11Result<X11WindowFacts> facts(xcb_window_t window);
    // A read again of the parts (`X11FactPart` bits) of each window that may have changed
    // since `previous`, which answers the rest; a window without a previous read is read
    // whole. Also in one round trip for all of them.
    struct Stale {
        xcb_window_t window = XCB_NONE;
        std::uint16_t parts = X11FactPart::all;
        const X11WindowFacts* previous = nullptr;
    };
    std::vector<X11Result<X11WindowFacts>> facts(const std::vector<Stale>& windows);
    // The parts of a read a change of the property can make stale; none for the properties
    // a read does not ask for (user time, icons, opaque regions change often and say nothing
    // about the window).
    std::uint16_t factPartsOf(xcb_atom_t property) const;

    std::optional<std::uint32_t> currentDesktop();
    std::optional<xcb_window_t> activeWindow();

    // Asks the window manager to give the window this outer frame: one request with position
    // and size together (a window manager that is slow to carry requests out must never be
    // seen half way between two of them). The request is queued, not flushed. A maximised
    // window ignores moves, so its maximised states are removed first, in the same flush.
    void moveResize(xcb_window_t window, const X11Rect& outer, const X11FrameExtents& extents,
                    bool maximized);
    // Reads what `moveResize` needs, asks, and flushes; a maximised window is first taken out
    // of that state and waited for (a moment at most). For tools and tests: the program
    // itself never waits. nullopt once the request is sent.
    std::optional<X11Error> setFrame(xcb_window_t window, const X11Rect& outer);
    // Raises and focuses the window (un-minimising it), the way a pager asks.
    std::optional<X11Error> activate(xcb_window_t window);
    std::optional<X11Error> minimize(xcb_window_t window);
    std::optional<X11Error> restore(xcb_window_t window) { return activate(window); }
    std::optional<X11Error> setFullScreen(xcb_window_t window, bool fullScreen);
    std::optional<X11Error> close(xcb_window_t window);

    // Asks for the window's moves, resizes, mapping and property changes. Not waited for: a
    // window that is gone by then is found gone by the next read.
    void watch(xcb_window_t window);

private:
    X11Result<std::vector<std::uint32_t>> cardinals(xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type);
    std::optional<X11Error> exists(xcb_window_t window);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

    X11Connection& x11_;
    xcb_atom_t clientLeader_;
};

} // namespace sashwright
