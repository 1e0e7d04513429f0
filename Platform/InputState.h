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
};

} // namespace sashwright
