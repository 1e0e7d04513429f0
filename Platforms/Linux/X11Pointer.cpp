/*
 * Asks the server on each call where the pointer is on the root, answering nothing when the
 * request fails or the pointer is on another screen.
 */
#include "Platforms/Linux/X11Pointer.h"

#include <cstdlib>
#include <memory>

namespace sashwright {

std::optional<X11PointerState> X11Pointer::query() {
    X11Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        x11_.connection(), xcb_query_pointer(x11_.connection(), x11_.root()), nullptr));
    if (!reply || reply->same_screen == 0) {
        return std::nullopt;
    }
    // The one mask carries both button and modifier bits.
    return X11PointerState{reply->root_x, reply->root_y, (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0,
                           (reply->mask & XCB_KEY_BUT_MASK_MOD_4) != 0, reply->mask};
}

} // namespace sashwright
