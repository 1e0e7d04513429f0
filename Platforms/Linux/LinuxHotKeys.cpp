/*
 * Maps the program's hot keys to X key grabs and delivers their presses to installed handlers.
 * `take` sees every event: it remembers the last key release to spot auto-repeat, queues the grab
 * number of each press that matches a grab, and refreshes the grabs when the key mapping changes.
 * After the batch, `deliverPresses` hands each queued press to `pressed`, which finds its
 * registration and offers its id to the handlers. Grab numbers count up from 1, and the destructor
 * releases `self_` before ungrabbing everything.
 */
#include "Platforms/Linux/LinuxHotKeys.h"

#include <utility>
#include <vector>

namespace sashwright {

namespace {

// The hot-key modifier mask's bits.
constexpr std::uint32_t controlKey = 0x1000;
constexpr std::uint32_t optionKey = 0x800;
constexpr std::uint32_t shiftKey = 0x200;
constexpr std::uint32_t commandKey = 0x100;

} // namespace

LinuxHotKeys::LinuxHotKeys(X11Connection& connection, X11EventHub& hub)
    : x11_(connection), grabs_(connection), self_(this) {
    WeakOwner<LinuxHotKeys> weak = self_.weak();
    events_ = hub.listen([weak](const xcb_generic_event_t& event) {
        if (auto* self = weak.get()) {
            self->take(event);
        }
    });
    // Registered after the client tracker's, so it runs after the tracker settled the batch.
    drains_ = hub.afterDrain([weak] {
        if (auto* self = weak.get()) {
            self->deliverPresses();
        }
    });
}

LinuxHotKeys::~LinuxHotKeys() {
    self_.release();
    grabs_.ungrabAll();
}

std::optional<std::string> LinuxHotKeys::likelyHolder() {
    // The server does not say who holds a grab; the window manager binds most combinations.
    if (auto name = x11_.windowManagerName(); name && !name->empty()) {
        return "the window manager " + *name;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LinuxHotKeys::grabModifiers(std::uint32_t modifiers) {
    // Any bit outside the four modifiers is refused, while an empty mask is allowed and maps to 0.
    // Example: controlKey|shiftKey (0x1200) becomes control|shift.
    if ((modifiers & ~(controlKey | optionKey | shiftKey | commandKey)) != 0) {
        return std::nullopt;
    }
    std::uint32_t bits = 0;
    if ((modifiers & controlKey) != 0) {
        bits |= X11HotKeyModifiers::control;
    }
    if ((modifiers & optionKey) != 0) {
        bits |= X11HotKeyModifiers::option;
    }
    if ((modifiers & shiftKey) != 0) {
        bits |= X11HotKeyModifiers::shift;
    }
    if ((modifiers & commandKey) != 0) {
        bits |= X11HotKeyModifiers::command;
    }
    return bits;
}

HotKeyResult<HotKeyHandlerRef> LinuxHotKeys::installHandler(Handler handler) {
    // Handler keys count up from 1, so map order is install order and earlier handlers are offered
    // a press first.
    const std::uint64_t key = nextHandler_++;
    handlers_.emplace(key, std::make_shared<Handler>(std::move(handler)));
    return HotKeyHandlerRef{key};
}

void LinuxHotKeys::removeHandler(HotKeyHandlerRef handler) {
    // Removing a handler that is not installed does nothing.
    handlers_.erase(handler.value);
}

HotKeyResult<HotKeyRef> LinuxHotKeys::registerHotKey(std::int32_t keyCode, std::uint32_t modifiers,
                                                     HotKeyID id) {
    const auto bits = grabModifiers(modifiers);
    // Key codes outside 0 to 127 are refused before any request reaches the server.
    if (!bits || keyCode < 0 || keyCode > 127) {
        return HotKeyStatus::invalidParameter;
    }
    // The server lets a client grab a combination twice; the program must hear of it as taken.
    for (const auto& [grab, registration] : registered_) {
        if (registration.keyCode == keyCode && registration.modifiers == *bits) {
            return HotKeyStatus::hotKeyExists;
        }
    }
    // A number is used up even when the grab fails; numbers are never handed out twice.
    const std::uint32_t grab = nextGrab_++;
    // `refused` means another client holds the combination; `failed` falls out of the switch to
    // `serviceFailed`.
    switch (grabs_.grab(grab, keyCode, *bits)) {
    case X11GrabResult::grabbed:
        registered_[grab] = Registration{id, keyCode, *bits};
        return HotKeyRef{grab};
    case X11GrabResult::refused:
        return HotKeyStatus::hotKeyExists;
    case X11GrabResult::unknownKey:
        return HotKeyStatus::invalidParameter;
    case X11GrabResult::failed:
        break;
    }
    return serviceFailed;
}

std::int32_t LinuxHotKeys::unregisterHotKey(HotKeyRef ref) {
    // The cast keeps only the low 32 bits, so values above UINT32_MAX are rejected even when their
    // truncated value happens to match a grab.
    auto found = registered_.find(static_cast<std::uint32_t>(ref.value));
    if (ref.value > UINT32_MAX || found == registered_.end()) {
        return HotKeyStatus::invalidParameter;
    }
    grabs_.ungrab(found->first);
    registered_.erase(found);
    return HotKeyStatus::noError;
}

void LinuxHotKeys::take(const xcb_generic_event_t& event) {
    // The top bit of `response_type` marks an event sent by another client; masking it treats such
    // events like the server's own.
    const int type = event.response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
        const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(event);
        releasedKey_ = release.detail;
        releasedAt_ = release.time;
        return;
    }
    if (type == XCB_KEY_PRESS) {
        const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
        // Auto-repeat sends a release and a press with one time stamp while the key stays down.
        const bool repeat = press.detail == releasedKey_ && press.time == releasedAt_;
        // Cleared on every press, so only the press right after a release is compared with it.
        releasedKey_ = 0;
        if (repeat) {
            return;
        }
        // Only presses that match one of this object's grabs are queued.
        if (auto grab = grabs_.hotKeyFor(event)) {
            presses_.push_back(*grab);
        }
        return;
    }
    if (X11HotKeys::isMappingChange(event)) {
        // Key codes can move when the mapping changes, so the grabs are brought up to date.
        grabs_.refreshMapping(event);
    }
}

void LinuxHotKeys::deliverPresses() {
    // The queue is emptied before any handler runs, so no press is delivered twice and presses
    // taken meanwhile wait for the next drain.
    const std::vector<std::uint32_t> presses = std::exchange(presses_, {});
    const WeakOwner<LinuxHotKeys> alive = self_.weak();
    for (std::uint32_t grab : presses) {
        if (alive.expired()) {
            return;
        }
        pressed(grab);
    }
}

void LinuxHotKeys::pressed(std::uint32_t grab) {
    auto found = registered_.find(grab);
    // A press of a hot key unregistered earlier in the same batch is dropped.
    if (found == registered_.end()) {
        return;
    }
    const HotKeyID id = found->second.id;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> snapshot(handlers_.begin(),
                                                                             handlers_.end());
    const WeakOwner<LinuxHotKeys> alive = self_.weak();
    for (const auto& [key, handler] : snapshot) {
        if (alive.expired()) {
            return;
        }
        // The first handler answering noError takes the press, and later handlers never see it; a
        // handler removed by an earlier one is skipped.
        if (handlers_.contains(key) && (*handler)(id) == HotKeyStatus::noError) {
            return;
        }
    }
}

} // namespace sashwright
