#pragma once

#include "Platforms/Linux/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sashwright {

// Modifier bits as the program's shortcuts hold them.
struct X11HotKeyModifiers {
    X11HotKeyModifiers() = delete;
    static constexpr std::uint32_t control = 1;
    static constexpr std::uint32_t option = 2;
    static constexpr std::uint32_t shift = 4;
    static constexpr std::uint32_t command = 8;
};

enum class X11GrabResult {
    grabbed,
    refused,    // another client holds the combination (BadAccess)
    unknownKey, // the key code has no keysym, or the keyboard has no key for it
    failed,
};

// Global hot keys: passive key grabs on the root window. Each combination is grabbed once per
// lock state (NumLock, CapsLock) so it works whichever locks are on.
class X11HotKeys {
public:
    explicit X11HotKeys(X11Connection& connection);
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    // Grabs the key (a position code of the program's key table) with exactly these modifiers
    // (X11HotKeyModifiers bits). A refused grab leaves nothing behind. Grabbing an id again
    // replaces its earlier combination.
    X11GrabResult grab(std::uint32_t id, int virtualKeyCode, std::uint32_t modifiers);
    void ungrab(std::uint32_t id);
    void ungrabAll();

    // The id of the hot key a key-press event belongs to.
    std::optional<std::uint32_t> hotKeyFor(const xcb_generic_event_t& event) const;

    // After a keyboard mapping change: reads the mapping anew and grabs every hot key again.
    void refreshMapping();
    // Whether an event says the keyboard mapping changed.
    static bool isMappingChange(const xcb_generic_event_t& event);

    // The X modifier mask for the program's modifier bits: Control, Mod1 (Option), Mod4
    // (Command), Shift.
    static std::uint16_t modifierMask(std::uint32_t modifiers);
    // The modifier NumLock sets on this server (usually Mod2); 0 when the keyboard has none.
    std::uint16_t numLockMask() const { return numLockMask_; }

private:
    struct HotKey {
        int virtualKeyCode = 0;
        std::uint32_t modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
    };

    std::vector<std::uint16_t> lockVariants() const;
    void readMapping();
    void ungrabKeys(const HotKey& key);

    X11Connection& x11_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint16_t numLockMask_ = 0;
    std::map<std::uint32_t, HotKey> grabs_;
};

} // namespace sashwright
