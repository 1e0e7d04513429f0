#pragma once

#include "Platform/Subscription.h"
#include "Platforms/Linux/X11Connection.h"
#include "Platforms/Linux/X11EventHub.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sashwright {

// A drag with Super held moves the window under the pointer on every EWMH window manager.
//
// Some window managers move windows on Super+button 1 themselves; many stock configurations only
// do it on Alt+button 1. Where the window manager has no Super binding of its own, this holds
// Super+button 1 on the root window and, once the pointer has travelled a few pixels with the
// button down, hands the drag to the window manager as a move (`_NET_WM_MOVERESIZE`). The
// window manager then moves the window under the pointer as with its own bindings, and the
// program sees the drag and the drop the same way on every window manager.
//
// Whether the window manager binds Super+button 1 is asked of the server: a window manager
// binds mouse buttons with passive grabs on the frames it puts around ordinary windows (or on
// the windows themselves), and a grab of the same combination on the same window is refused to
// anyone else. So one ordinary window's frame is probed, with the server grabbed so that nothing
// the window manager does meanwhile can collide with the probe. A grab for every modifier (a
// window manager's click-to-focus) collides with any probe and says nothing about Super: only
// a combination refused with Super and granted with an unused modifier counts as the window
// manager's binding. The probe is made once per window manager, as soon as it manages an
// ordinary window.
//
// Main thread.
class X11SuperDrag {
public:
    enum class Owner {
        // No EWMH window manager, or one that cannot be asked to move windows.
        nobody,
        // The window manager binds Super+button 1 itself (or another client holds it on the root).
        windowManager,
        // This program holds it and hands each drag to the window manager.
        program,
    };

    // What the probe of one window's frame found.
    enum class Binding {
        // Nothing was probed: no window, or the window is gone.
        unknown,
        // Super+button 1 is bound on the window or one of its frames.
        bound,
        // It is free there (or taken only by a grab of every combination).
        free,
    };

    // How far, in pixels, the pointer travels with the button down before the drag is handed
    // over: a click with Super held stays a click.
    static constexpr int dragThreshold = 4;

    X11SuperDrag(X11Connection& connection, X11EventHub& hub);
    ~X11SuperDrag();
    X11SuperDrag(const X11SuperDrag&) = delete;
    X11SuperDrag& operator=(const X11SuperDrag&) = delete;

    Owner owner() const { return owner_; }
    // Whether one ordinary window has been probed since the window manager came.
    bool judged() const { return windowManagerBinds_.has_value(); }

    // Looks at the window manager again: whether there is one that can move windows, and what
    // it binds. Called by itself when the window manager or its list of windows changes.
    void judge();

    // Probes the frames around `client` (a managed client window) for a binding of
    // Super+button 1, under a server grab.
    static Binding probe(X11Connection& connection, xcb_window_t client);
    // The client window (the one with WM_STATE) at or inside `window`, a child of the root;
    // XCB_NONE when there is none.
    static xcb_window_t clientWindowAt(X11Connection& connection, xcb_window_t window);

private:
    struct Press {
        std::int16_t rootX = 0;
        std::int16_t rootY = 0;
        xcb_window_t child = XCB_NONE;
    };

    void take(const xcb_generic_event_t& event);
    void handOver(const Press& press, xcb_timestamp_t time);
    bool windowManagerMoves();
    std::optional<xcb_window_t> ordinaryClient();
    // Asks for the root grab; false when another client holds it.
    bool grab();
    void release();
    std::vector<std::uint16_t> lockVariants();

    X11Connection& x11_;
    Owner owner_ = Owner::nobody;
    // What the probe found for the current window manager.
    std::optional<bool> windowManagerBinds_;
    bool holding_ = false;
    xcb_window_t windowManagerCheck_ = XCB_NONE;
    // The lock modifiers the grab was made with, to release the same ones.
    std::vector<std::uint16_t> heldVariants_;
    std::optional<Press> press_;
    Subscription events_;
};

} // namespace sashwright
