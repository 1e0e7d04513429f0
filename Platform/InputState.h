#pragma once

#include "SashwrightCore/Geometry.h"

#include <cstdint>

namespace sashwright {

// Keyboard modifier flags, with the platform's bit values.
using ModifierFlags = std::uint64_t;

namespace modifierFlag {
inline constexpr ModifierFlags capsLock = 0x10000;
inline constexpr ModifierFlags shift = 0x20000;
inline constexpr ModifierFlags control = 0x40000;
inline constexpr ModifierFlags option = 0x80000;
inline constexpr ModifierFlags command = 0x100000;
} // namespace modifierFlag

// The state of the pointer and the keyboard right now, as all input devices together
// report it. Reads do not fail. Main thread only.
class InputState {
public:
    virtual ~InputState() = default;

    // In platform coordinates (origin bottom-left of the primary display, y up).
    virtual Point mouseLocation() = 0;
    virtual bool isLeftMouseButtonDown() = 0;
    virtual ModifierFlags modifierFlags() = 0;

    // The left button and the modifier flags of one moment. Two separate reads can straddle a
    // change: a button let go just before a modifier would read as the modifier let go first.
    struct ButtonsAndModifiers {
        bool leftMouseButtonDown = false;
        ModifierFlags modifierFlags = 0;
    };
    virtual ButtonsAndModifiers buttonsAndModifiers() { return {isLeftMouseButtonDown(), modifierFlags()}; }
};

} // namespace sashwright
