#pragma once

// Whether an EWMH window manager runs on a display. Needs nothing but xcb, so that the trust
// check's own small executable can use it without the rest of the program.

#include <xcb/xcb.h>

namespace sashwright {

// The root's `_NET_SUPPORTING_WM_CHECK` (`supportingCheck`) names a window whose own property
// names itself. A stale property outlives a crashed window manager; the check window naming
// itself proves that its owner is still there.
bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supportingCheck);

// The same on `display` ($DISPLAY when null), on a connection of its own: false when no X server
// answers.
bool windowManagerRunsOn(const char* display);

} // namespace sashwright
