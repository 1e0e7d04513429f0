#pragma once

#include "Platforms/Linux/X11Connection.h"

#include <cstdint>
#include <optional>

namespace sashwright {

struct X11PointerState {
    std::int32_t x = 0; // root coordinates
    std::int32_t y = 0;
    bool button1 = false; // the left button is down
    bool command = false; // Super (Mod4) is held
    std::uint16_t mask = 0;

    friend bool operator==(const X11PointerState&, const X11PointerState&) = default;
};

// Where the pointer is and which buttons and modifiers are held, asked of the server each time.
class X11Pointer {
public:
    explicit X11Pointer(X11Connection& connection) : x11_(connection) {}

    std::optional<X11PointerState> query();

private:
    X11Connection& x11_;
};

} // namespace sashwright
