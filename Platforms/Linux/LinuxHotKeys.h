#pragma once

#include "Platform/HotKeys.h"
#include "Platform/WeakOwner.h"
#include "Platforms/Linux/X11EventHub.h"
#include "Platforms/Linux/X11HotKeys.h"

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sashwright {

// Global hot keys as key grabs on the root window. A combination another client holds is
// refused with `hotKeyExists`, as is one this program holds already; presses reach the
// installed handlers on the main thread, once per press (keyboard auto-repeat is ignored), after
// the rest of their batch of events: a click that came just before a shortcut is known to the
// other adapters when the shortcut acts.
class LinuxHotKeys final : public HotKeys {
public:
    // Returned when the X server could not be asked (the connection broke).
    static constexpr std::int32_t serviceFailed = -9868;

    LinuxHotKeys(X11Connection& connection, X11EventHub& hub);
    ~LinuxHotKeys() override;
    LinuxHotKeys(const LinuxHotKeys&) = delete;
    LinuxHotKeys& operator=(const LinuxHotKeys&) = delete;

    HotKeyResult<HotKeyHandlerRef> installHandler(Handler handler) override;
    void removeHandler(HotKeyHandlerRef handler) override;
    HotKeyResult<HotKeyRef> registerHotKey(std::int32_t keyCode, std::uint32_t modifiers,
                                           HotKeyID id) override;
    std::int32_t unregisterHotKey(HotKeyRef ref) override;

    // "the window manager" and its _NET_WM_NAME: the client that holds most combinations refused.
    std::optional<std::string> likelyHolder() override;

    // The X11HotKeyModifiers bits for a hot-key modifier mask; none when it holds other bits.
    static std::optional<std::uint32_t> grabModifiers(std::uint32_t modifiers);

private:
    struct Registration {
        HotKeyID id;
        std::int32_t keyCode = 0;
        std::uint32_t modifiers = 0;
    };

    void take(const xcb_generic_event_t& event);
    void deliverPresses();
    void pressed(std::uint32_t grab);

    X11Connection& x11_;
    X11HotKeys grabs_;
    std::map<std::uint32_t, Registration> registered_;
    std::map<std::uint64_t, std::shared_ptr<Handler>> handlers_;
    std::uint32_t nextGrab_ = 1;
    std::uint64_t nextHandler_ = 1;
    // The last key release, to tell keyboard auto-repeat (a release and a press at the same
    // moment) from a new press.
    xcb_keycode_t releasedKey_ = 0;
    xcb_timestamp_t releasedAt_ = 0;
    // Presses of the current batch of events, delivered once the batch has been taken in.
    std::vector<std::uint32_t> presses_;
    OwnerToken<LinuxHotKeys> self_;
    Subscription events_;
    Subscription drains_;
};

} // namespace sashwright
