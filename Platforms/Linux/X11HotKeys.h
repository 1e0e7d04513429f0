#pragma once

#include "Platforms/Linux/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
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
    // What is released is free for other clients by the time these return.
    void ungrab(std::uint32_t id);
    void ungrabAll();

    // The id of the hot key a key-press event belongs to.
    std::optional<std::uint32_t> hotKeyFor(const xcb_generic_event_t& event) const;

    // After a mapping change (a MappingNotify event): reads the mapping anew and moves only the
    // grabs whose key codes or lock masks changed, grabbing the new ones before releasing the old,
    // so a press that arrives meanwhile still reaches this client. Pointer mapping changes are
    // ignored. A hot key keeps its id even when its key is refused or gone for now; a later
    // change can bring it back.
    void refreshMapping(const xcb_generic_event_t& event);
    // Whether an event says the keyboard, modifier or pointer mapping changed.
    static bool isMappingChange(const xcb_generic_event_t& event);

    // The X modifier mask for the program's modifier bits: Control, Mod1 (Option), Mod4
    // (Command), Shift.
    static std::uint16_t modifierMask(std::uint32_t modifiers);
    // The modifier NumLock sets on this server (usually Mod2); 0 when the keyboard has none.
    std::uint16_t numLockMask() const { return numLockMask_; }
    // The same, read from the server's current keyboard and modifier mappings.
    static std::uint16_t numLockMaskOf(xcb_connection_t* connection, xcb_key_symbols_t* symbols);

private:
    // One passive grab: key code and full X modifier mask (with a lock variant).
    using Grab = std::pair<xcb_keycode_t, std::uint16_t>;

    struct HotKey {
        int virtualKeyCode = 0;
        std::uint32_t modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
    };

    std::vector<std::uint16_t> lockVariants() const;
    void readMapping();
    std::vector<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym) const;
    static std::set<Grab> grabsOf(const HotKey& key, const std::vector<std::uint16_t>& variants);
    // Every grab the hot keys hold, leaving out the hot key `except`.
    std::set<Grab> heldGrabs(std::optional<std::uint32_t> except = std::nullopt) const;
    // Asks for the grabs; the result of each.
    std::map<Grab, X11GrabResult> requestGrabs(const std::set<Grab>& grabs);
    void releaseGrabs(const std::set<Grab>& grabs);

    X11Connection& x11_;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::uint16_t numLockMask_ = 0;
    std::map<std::uint32_t, HotKey> grabs_;
};

} // namespace sashwright
