#pragma once

#include <xcb/xcb.h>

#include <optional>

namespace sashwright {

// The program names keys by position codes of a US keyboard (0…127, the codes its shortcuts
// are stored with). On X11 a key is found by its keysym; this is the one table between them.
struct X11KeyTable {
    X11KeyTable() = delete;

    // The keysym of a bindable key; nullopt for codes the program does not bind.
    static std::optional<xcb_keysym_t> keysym(int virtualKeyCode);

    // The position code of a keysym (letters in either case); nullopt when it has none.
    static std::optional<int> virtualKeyCode(xcb_keysym_t keysym);
};

} // namespace sashwright
