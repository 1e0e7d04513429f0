#pragma once

#include "Platform/Signal.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11Windows.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sashwright {

// One managed top-level client as last seen.
struct X11Client {
    xcb_window_t window = XCB_NONE;
    // The application it belongs to: its process (see `ownerOf`), or, for a window of no
    // known local process, a number above every process id that stands for its group.
    std::uint32_t pid = 0;
    // Made by this program.
    bool own = false;
    X11WindowClass windowClass;
    X11WindowType type = X11WindowType::normal;
    // The outer frame in root coordinates.
    X11Rect frame;
    bool hidden = false;
    bool fullScreen = false;
    bool maximized = false;
    // `_NET_WM_DESKTOP`; none when the window manager gives none.
    std::optional<std::uint32_t> desktop;
    // The child of the root that holds the client (the window manager's frame, or itself).
    xcb_window_t topLevel = XCB_NONE;
    // Everything the last read found, and when (in events taken so far).
    std::shared_ptr<const X11WindowFacts> facts;
    std::uint64_t readAt = 0;
    // When the last event about it was taken, and the last that could change each part of a
    // read (`X11FactPart`, by bit number).
    std::uint64_t lastEventAt = 0;
    std::array<std::uint64_t, X11FactPart::count> partEventAt{};

    friend bool operator==(const X11Client&, const X11Client&) = default;
};

enum class X11ClientChange {
    appeared,    // a client was added to `_NET_CLIENT_LIST`
    disappeared, // ... and removed from it (closed, withdrawn or destroyed)
    moved,
    resized,
    minimized,             // `_NET_WM_STATE_HIDDEN` set
    restored,              // ... and cleared
    stateChanged,          // full screen or maximised came or went
    desktopChanged,        // the client's `_NET_WM_DESKTOP` changed
    activated,             // it became `_NET_ACTIVE_WINDOW`
    currentDesktopChanged, // `_NET_CURRENT_DESKTOP` changed (no window)
    windowManagerChanged,  // a window manager came or went (no window)
};

struct X11ClientEvent {
    X11ClientChange change = X11ClientChange::appeared;
    xcb_window_t window = XCB_NONE;
    std::uint32_t pid = 0;

    friend bool operator==(const X11ClientEvent&, const X11ClientEvent&) = default;
};

// The managed clients, kept up to date from root SubstructureNotify and PropertyChange and each
// client's StructureNotify and PropertyChange, and what changed, in terms of windows rather than
// X events. Events are reported after each batch; the windows that changed in a batch are read
// together, in one round trip. Main thread only.
class X11Clients {
public:
    using Observer = std::function<void(const X11ClientEvent& event)>;

    X11Clients(X11Connection& connection, X11EventHub& hub);
    ~X11Clients();
    X11Clients(const X11Clients&) = delete;
    X11Clients& operator=(const X11Clients&) = delete;

    Subscription observe(Observer observer);

    // Reads everything anew and reports what changed since the last look. Main thread.
    void refresh();

    // As last seen.
    std::vector<X11Client> all() const; // in mapping order
    std::optional<X11Client> client(xcb_window_t window) const;
    bool isClient(xcb_window_t window) const;
    std::vector<X11Client> clientsOf(std::uint32_t pid) const;
    // Processes that own clients, in the order their first client appeared.
    std::vector<std::uint32_t> pids() const;
    // `_NET_ACTIVE_WINDOW` as the server has it now, which may be ahead of the events reported:
    // what acts on the focus must see a click that came just before it.
    std::optional<xcb_window_t> activeWindow();
    std::optional<std::uint32_t> currentDesktop() const;
    // On the current desktop, or on all of them (or no desktops are known).
    bool isOnCurrentDesktop(const X11Client& client) const;
    bool hasWindowManager() const;

    // What the window was last read as, if no event has come since: no fresher read is to
    // be had.
    std::shared_ptr<const X11WindowFacts> freshFacts(xcb_window_t window) const;
    // Events taken so far, and when the last one about a window came: a read made after it
    // still says what the window is.
    std::uint64_t eventsTaken() const { return taken_; }
    std::uint64_t lastEventAbout(xcb_window_t window) const;
    // The parts of a read taken at `readAt` (in events taken) that events since may have
    // changed; all of them for a window that is no client.
    std::uint16_t partsChangedSince(xcb_window_t window, std::uint64_t readAt) const;

    // The first number that stands for a group of windows without a known process: above
    // every process id the kernel hands out (at most 2^22).
    static constexpr std::uint32_t firstGroup = 0x40000000;
    // Whether `pid` stands for such a group rather than a process.
    static bool isGroup(std::uint32_t pid) { return pid >= firstGroup; }

    // `_NET_ACTIVE_WINDOW` as last reported.
    std::optional<xcb_window_t> lastActiveWindow() const { return active_; }

    // The window of `pid` that has, or last had, the focus; else its topmost shown window.
    // `askServer` reads the active window from the server first.
    std::optional<xcb_window_t> focusedWindowOf(std::uint32_t pid, bool askServer = true);

private:
    struct Pending {
        bool clientList = false;
        bool activeWindow = false;
        bool currentDesktop = false;
        bool windowManager = false;
        std::set<xcb_window_t> dirty;
    };

    void take(const xcb_generic_event_t& event);
    void noteEventAbout(std::optional<xcb_window_t> window, std::uint16_t parts = X11FactPart::all);
    void settle();
    // The windows as they are now; none for those that are gone.
    std::vector<std::optional<X11Client>> read(const std::vector<xcb_window_t>& windows);
    // Answers the windows that appeared.
    std::set<xcb_window_t> readClientList(std::vector<X11ClientEvent>& events);
    void readWindows(const std::set<xcb_window_t>& windows, std::vector<X11ClientEvent>& events);
    void readActiveWindow(std::vector<X11ClientEvent>& events);
    void readCurrentDesktop(std::vector<X11ClientEvent>& events);
    void readWindowManager(std::vector<X11ClientEvent>& events);
    std::optional<xcb_window_t> clientOf(xcb_window_t window) const;
    void emit(const std::vector<X11ClientEvent>& events);

    X11Connection& x11_;
    X11Windows windows_;
    Pending pending_;
    // Events taken so far.
    std::uint64_t taken_ = 0;
    Signal<const X11ClientEvent&> observers_;
    OwnerToken<X11Clients> self_;
    Subscription listening_;
    Subscription settling_;

    std::vector<X11Client> clients_;
    std::vector<std::uint32_t> pidOrder_;
    std::optional<xcb_window_t> active_;
    std::unordered_map<std::uint32_t, xcb_window_t> lastActive_;
    std::optional<std::uint32_t> currentDesktop_;
    xcb_window_t windowManagerCheck_ = XCB_NONE;
    // The check window the root names while it does not name itself yet: watched for the moment
    // it does.
    xcb_window_t awaitedCheck_ = XCB_NONE;

    // What owners are judged by, and the number each group of windows without a process was
    // given (kept for the run, so a group's windows stay one application).
    std::string host_;
    std::uint32_t ownPid_ = 0;
    std::map<std::string, std::uint32_t> groups_;
};

} // namespace sashwright
