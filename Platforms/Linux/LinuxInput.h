#pragma once

#include "Platform/InputState.h"
#include "Platforms/Linux/X11Pointer.h"
#include "Platforms/Linux/X11ScreenSpace.h"

namespace sashwright {

// The pointer and modifier keys, asked of the X server on every read. Super is Command,
// Alt (Mod1) is Option.
class LinuxInput final : public InputState {
public:
    LinuxInput(X11Connection& connection, X11ScreenSpace& space) : pointer_(connection), space_(space) {}

    Point mouseLocation() override;
    bool isLeftMouseButtonDown() override;
    ModifierFlags modifierFlags() override;
    // One question to the server for both.
    ButtonsAndModifiers buttonsAndModifiers() override;

    // The program's modifier flags for an X key-and-button mask.
    static ModifierFlags flags(std::uint16_t mask);

private:
    X11Pointer pointer_;
    X11ScreenSpace& space_;
};

} // namespace sashwright
