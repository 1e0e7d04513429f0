#pragma once

// The user's keyboard and mouse, played through XTEST on a connection of the test's own.

#include "Platforms/Linux/X11Connection.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>

namespace sashwright::testing {

// The first key code that types `keysym`; 0 when the keyboard has none.
inline xcb_keycode_t keycodeOf(X11Connection& user, xcb_keysym_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(user.connection());
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

// A key or button going down or up (`detail` is the key code or button), or the pointer moving to
// (x, y) on the root; returns once the server has taken it.
inline void fakeInput(X11Connection& user, std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
    const bool motion = type == XCB_MOTION_NOTIFY;
    xcb_test_fake_input(user.connection(), type, detail, XCB_CURRENT_TIME, motion ? user.root() : XCB_NONE,
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    user.sync();
}

} // namespace sashwright::testing
