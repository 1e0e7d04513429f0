/*
 * Owns the program's system-wide hot keys. registerBindings clears everything, reinstalls the
 * single press handler and registers each binding under a fresh id, recording each id with its
 * action in registered_. The platform calls the handler on each press, and handle maps the pressed
 * id back to an action for onAction_. unregisterAll undoes both the registrations and the handler,
 * and runs again on destruction. canRegister probes a combination by registering it and releasing
 * it at once, outside the id table.
 */
#include "SashwrightApp/ShortcutManager.h"

#include <string>
#include <utility>

namespace sashwright {

ShortcutManager::ShortcutManager(HotKeys& hotKeys, LogSink& log,
                                 std::function<void(const ShortcutAction&)> onAction)
    : hotKeys_(hotKeys), onAction_(std::move(onAction)), log_(log, "com.brindlecove.strakel", "shortcuts"),
      self_(this) {}

ShortcutManager::~ShortcutManager() {
    unregisterAll();
}

bool ShortcutManager::installHandler() {
    // A second call keeps the installed handler rather than adding another one.
    if (handler_) {
        return true;
    }
    WeakOwner<ShortcutManager> weak = self_.weak();
    auto result = hotKeys_.installHandler([weak](std::optional<HotKeyID> pressed) {
        if (auto* self = weak.get()) {
            return self->handle(pressed);
        }
        return HotKeyStatus::eventNotHandled;
    });
    if (!result) {
        log_.error("could not install the shortcut handler: " + std::to_string(result.error()));
        return false;
    }
    handler_ = *result;
    return true;
}

std::unordered_set<ShortcutAction> ShortcutManager::registerBindings(const ShortcutBindings& bindings) {
    unregisterAll();
    std::unordered_set<ShortcutAction> refused;
    // Without a handler no press could reach handle, so every action is reported refused and
    // nothing is registered.
    if (!installHandler()) {
        refused.insert(ShortcutAction::all().begin(), ShortcutAction::all().end());
        return refused;
    }
    std::optional<std::optional<std::string>> holder; // asked once, at the first refusal
    for (const auto& [action, combo] : bindings.all()) {
        // The id is taken even when registration fails: bindings tried as ids 1 and 2, with 1
        // refused, leave the next attempt at 3.
        const std::uint32_t id = nextID_++;
        auto result =
            hotKeys_.registerHotKey(combo.keyCode, combo.modifiers.carbonFlags(), HotKeyID{signature, id});
        if (result) {
            registered_.insert_or_assign(id, Registered{action, *result});
            continue;
        }
        refused.insert(action);
        std::string line =
            "could not register shortcut for " + action.description() + ": " + std::to_string(result.error());
        if (result.error() == HotKeyStatus::hotKeyExists) {
            // The outer optional stays empty until likelyHolder has been asked, so several
            // refusals of this kind in one call ask only once; the inner value may still be empty
            // when no holder is known.
            if (!holder) {
                holder = hotKeys_.likelyHolder();
            }
            if (*holder) {
                // Says where to look: the binding to change is most likely in that program.
                line += " (held elsewhere, most likely by " + **holder + ")";
            }
        }
        log_.error(line);
    }
    return refused;
}

void ShortcutManager::unregisterAll() {
    for (const auto& [id, entry] : registered_) {
        hotKeys_.unregisterHotKey(entry.ref);
    }
    registered_.clear();
    // handler_ is emptied before the removal, so hasHandler reads false and a later installHandler
    // installs afresh.
    if (auto handler = std::exchange(handler_, std::nullopt)) {
        hotKeys_.removeHandler(*handler);
    }
}

bool ShortcutManager::canRegister(const KeyCombo& combo) {
    // Id 0 lies below where nextID_ starts, so a press arriving during the probe finds no entry in
    // handle.
    auto result =
        hotKeys_.registerHotKey(combo.keyCode, combo.modifiers.carbonFlags(), HotKeyID{signature, 0});
    if (!result) {
        return false;
    }
    hotKeys_.unregisterHotKey(*result);
    return true;
}

std::int32_t ShortcutManager::handle(std::optional<HotKeyID> pressed) {
    if (!pressed || pressed->signature != signature) {
        return HotKeyStatus::eventNotHandled;
    }
    // An id with this program's signature that is not in the table, such as one from an earlier
    // registration, is still answered noError, with no action.
    auto entry = registered_.find(pressed->id);
    if (entry != registered_.end() && onAction_) {
        // The action may re-register everything, which empties the table under us.
        auto action = entry->second.action;
        onAction_(action);
    }
    return HotKeyStatus::noError;
}

} // namespace sashwright
