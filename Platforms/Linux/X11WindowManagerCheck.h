#pragma once

// Whether an EWMH window manager runs on a display, and its check window. Needs nothing but xcb:
// the fresh trust check asks it on a connection of its own, off the main thread.

#include <xcb/xcb.h>

namespace sashwright {

// The window the root's `_NET_SUPPORTING_WM_CHECK` (`supportingCheck`) names, or XCB_NONE.
xcb_window_t namedCheckWindow(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supportingCheck);

// The running window manager's check window: the window the root names, when its own property
// names itself; XCB_NONE otherwise. A stale property outlives a crashed window manager; the
// check window naming itself proves that its owner is still there.
xcb_window_t windowManagerCheckWindow(xcb_connection_t* connection, xcb_window_t root,
                                      xcb_atom_t supportingCheck);

// Whether a window manager has a check window on `display` ($DISPLAY when null), asked on a
// connection of its own: false when no X server answers.
bool windowManagerRunsOn(const char* display);

} // namespace sashwright
