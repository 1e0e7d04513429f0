/*
 * Answers pointer and modifier questions by querying X11Pointer afresh on each call and converting
 * positions into platform coordinates. A failed query gives defaults: a value-initialised point,
 * no button and no flags.
 */
#include "Platforms/Linux/LinuxInput.h"

#include <xcb/xcb.h>

namespace sashwright {

// X modifier bits other than these five are dropped. Example: Shift|Mod4 gives shift|command.
ModifierFlags LinuxInput::flags(std::uint16_t mask) {
    ModifierFlags flags = 0;
    if ((mask & XCB_KEY_BUT_MASK_SHIFT) != 0) {
        flags |= modifierFlag::shift;
    }
    if ((mask & XCB_KEY_BUT_MASK_LOCK) != 0) {
        flags |= modifierFlag::capsLock;
    }
    if ((mask & XCB_KEY_BUT_MASK_CONTROL) != 0) {
        flags |= modifierFlag::control;
    }
    if ((mask & XCB_KEY_BUT_MASK_MOD_1) != 0) {
        flags |= modifierFlag::option;
    }
    if ((mask & XCB_KEY_BUT_MASK_MOD_4) != 0) {
        flags |= modifierFlag::command;
    }
    return flags;
}

Point LinuxInput::mouseLocation() {
    auto state = pointer_.query();
    if (!state) {
        return Point{};
    }
    return space_.toPlatform(state->x, state->y);
}

bool LinuxInput::isLeftMouseButtonDown() {
    auto state = pointer_.query();
    return state && state->button1;
}

ModifierFlags LinuxInput::modifierFlags() {
    auto state = pointer_.query();
    return state ? flags(state->mask) : 0;
}

InputState::ButtonsAndModifiers LinuxInput::buttonsAndModifiers() {
    auto state = pointer_.query();
    if (!state) {
        return {};
    }
    return {state->button1, flags(state->mask)};
}

} // namespace sashwright
