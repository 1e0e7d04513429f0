/*
 * Decides whether an EWMH window manager is running by reading `_NET_SUPPORTING_WM_CHECK` on the
 * root window and then on the window it names. Only a window whose own property names itself
 * counts. checkWindowOf does each single read. The two exported helpers chain it on a caller's
 * connection. windowManagerRunsOn opens a connection of its own, finds the default screen's root
 * and interns the atom first.
 */
#include "Platforms/Linux/X11WindowManagerCheck.h"

#include "Platforms/Linux/X11Reply.h"

#include <cstring>

namespace sashwright {

namespace {

// The window a window's check property names, or XCB_NONE.
xcb_window_t checkWindowOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t supportingCheck) {
    const X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, supportingCheck, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    xcb_window_t named = XCB_NONE;
    // One 32-bit WINDOW value is asked for; any other type, format or length leaves the result
    // XCB_NONE instead of misreading bytes.
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply.get()) == sizeof(xcb_window_t)) {
        std::memcpy(&named, xcb_get_property_value(reply.get()), sizeof named);
    }
    return named;
}

} // namespace

xcb_window_t namedCheckWindow(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t supportingCheck) {
    return supportingCheck == XCB_ATOM_NONE ? XCB_NONE : checkWindowOf(connection, root, supportingCheck);
}

xcb_window_t windowManagerCheckWindow(xcb_connection_t* connection, xcb_window_t root,
                                      xcb_atom_t supportingCheck) {
    const xcb_window_t check = namedCheckWindow(connection, root, supportingCheck);
    return check != XCB_NONE && checkWindowOf(connection, check, supportingCheck) == check ? check : XCB_NONE;
}

bool windowManagerRunsOn(const char* display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    bool runs = false;
    if (connection != nullptr && xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Walks to the screen xcb_connect chose; if the server lists fewer screens, rem reaches 0
        // and the answer stays false.
        for (int index = 0; screens.rem > 0 && index < screenNumber; ++index) {
            xcb_screen_next(&screens);
        }
        static constexpr char name[] = "_NET_SUPPORTING_WM_CHECK";
        // With only_if_exists set, an atom no client has created comes back as XCB_ATOM_NONE,
        // which namedCheckWindow turns into XCB_NONE without another round trip.
        const X11Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr));
        if (screens.rem > 0 && atom) {
            runs = windowManagerCheckWindow(connection, screens.data->root, atom->atom) != XCB_NONE;
        }
    }
    // A connection in error still has to be freed with xcb_disconnect.
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
    return runs;
}

} // namespace sashwright
