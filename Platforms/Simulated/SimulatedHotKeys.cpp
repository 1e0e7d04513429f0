/*
 * Simulates the system hot-key service. Handlers and registrations take their references from one
 * shared counter. A registration is refused for a key code outside 0 to 127 and for a key and
 * modifier pair that another program holds or this program already registered. `press` finds the
 * matching registration and posts delivery to the run loop. Delivery then calls every installed
 * handler with the registration's id and records each answer in `answers_`.
 */
#include "Platforms/Simulated/SimulatedHotKeys.h"

#include <algorithm>

namespace sashwright {

namespace {
// The status for a reference that names no registered hot key.
constexpr std::int32_t invalidHotKey = -9879;
} // namespace

// A scripted failure returns its status before a reference is taken, so failed installations leave
// the counter unchanged.
HotKeyResult<HotKeyHandlerRef> SimulatedHotKeys::installHandler(Handler handler) {
    if (installFailure_) {
        return *installFailure_;
    }
    auto ref = nextRef_++;
    handlers_.emplace(ref, std::make_shared<Handler>(std::move(handler)));
    return HotKeyHandlerRef{ref};
}

void SimulatedHotKeys::removeHandler(HotKeyHandlerRef handler) {
    handlers_.erase(handler.value);
}

// The checks come before the reference is taken, so refused registrations do not consume one.
// Example: key code 128 gives `invalidParameter`. Registering the same pair again with a different
// id gives `hotKeyExists`.
HotKeyResult<HotKeyRef> SimulatedHotKeys::registerHotKey(std::int32_t keyCode, std::uint32_t modifiers,
                                                         HotKeyID id) {
    if (keyCode < 0 || keyCode > 127) {
        return HotKeyStatus::invalidParameter;
    }
    auto combo = std::pair{keyCode, modifiers};
    auto ownsCombo = std::any_of(registered_.begin(), registered_.end(), [&](const auto& entry) {
        return entry.second.keyCode == keyCode && entry.second.modifiers == modifiers;
    });
    if (heldByOthers_.count(combo) || ownsCombo) {
        return HotKeyStatus::hotKeyExists;
    }
    auto ref = nextRef_++;
    registered_.emplace(ref, Registration{keyCode, modifiers, id});
    return HotKeyRef{ref};
}

// `erase` returns how many records it removed, so an unknown or already removed reference answers
// `invalidHotKey`.
std::int32_t SimulatedHotKeys::unregisterHotKey(HotKeyRef ref) {
    return registered_.erase(ref.value) ? HotKeyStatus::noError : invalidHotKey;
}

// Only affects later registrations; a pair this program already registered stays registered.
void SimulatedHotKeys::holdByOtherProgram(std::int32_t keyCode, std::uint32_t modifiers, bool held) {
    if (held) {
        heldByOthers_.insert({keyCode, modifiers});
    } else {
        heldByOthers_.erase({keyCode, modifiers});
    }
}

void SimulatedHotKeys::failHandlerInstallation(std::optional<std::int32_t> status) {
    installFailure_ = status;
}

// True as soon as a registration matches, although handlers only run on the next `advance`.
// Registration refuses duplicate pairs, so at most one can match.
bool SimulatedHotKeys::press(std::int32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [ref, registration] : registered_) {
        if (registration.keyCode == keyCode && registration.modifiers == modifiers) {
            deliver(registration.id);
            return true;
        }
    }
    return false;
}

// The weak pointer lets a delivery still queued after `alive_` is gone return without touching the
// object.
void SimulatedHotKeys::deliver(std::optional<HotKeyID> id) {
    std::weak_ptr<bool> alive = alive_;
    runLoop_.post([this, alive, id] {
        if (alive.expired()) {
            return;
        }
        // Handlers are copied out as weak pointers first, so a handler may install or remove
        // handlers while delivery is under way. One removed before its turn is skipped, since the
        // map held its only owner. An empty function is skipped too.
        std::vector<std::weak_ptr<Handler>> handlers;
        for (const auto& [ref, handler] : handlers_) {
            handlers.push_back(handler);
        }
        for (const auto& weak : handlers) {
            if (auto handler = weak.lock(); handler && *handler) {
                answers_.push_back((*handler)(id));
            }
        }
    });
}

// Copies the registrations in the map's order.
std::vector<SimulatedHotKeys::Registration> SimulatedHotKeys::registered() const {
    std::vector<Registration> result;
    for (const auto& [ref, registration] : registered_) {
        result.push_back(registration);
    }
    return result;
}

} // namespace sashwright
