#pragma once

#include "Platform/HotKeys.h"
#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "Platform/WeakOwner.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutBindings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

namespace sashwright {

// Registers the shortcut bindings as system-wide hot keys and turns their presses into
// actions. Every registration starts from scratch with ids never used before, so a press
// of a hot key from an earlier registration can never be mistaken for a current one.
//
// Main thread only. Not copyable or movable: the installed handler refers to it and
// answers "not mine" once it is gone.
class ShortcutManager {
public:
    // The program's own four-character signature in every hot-key id record.
    static constexpr std::uint32_t signature = (std::uint32_t{'S'} << 24) | (std::uint32_t{'w'} << 16) |
                                               (std::uint32_t{'r'} << 8) | std::uint32_t{'t'};

    struct Registered {
        ShortcutAction action;
        HotKeyRef ref;

        friend bool operator==(const Registered&, const Registered&) = default;
    };

    ShortcutManager(HotKeys& hotKeys, LogSink& log, std::function<void(const ShortcutAction&)> onAction);
    ShortcutManager(const Platform& platform, std::function<void(const ShortcutAction&)> onAction)
        : ShortcutManager(platform.hotKeys, platform.log, std::move(onAction)) {}
    ~ShortcutManager();
    ShortcutManager(const ShortcutManager&) = delete;
    ShortcutManager& operator=(const ShortcutManager&) = delete;

    // Replaces whatever is registered by `bindings`. Answers the actions the system refused
    // (every action when the press handler could not be installed); the others are
    // registered all the same.
    std::unordered_set<ShortcutAction> registerBindings(const ShortcutBindings& bindings);

    // Lets go of every hot key and removes the press handler.
    void unregisterAll();

    // Whether the system would accept `combo` as a hot key right now. Leaves nothing
    // registered and needs no handler.
    bool canRegister(const KeyCombo& combo);

    // Handles one press as the platform delivers it: `eventNotHandled` for a press that
    // could not be read or carries another program's signature; otherwise `noError`, after
    // calling `onAction` when the id is registered now.
    std::int32_t handle(std::optional<HotKeyID> pressed);

    // What is registered now, by hot-key id.
    const std::map<std::uint32_t, Registered>& registered() const { return registered_; }
    // The id the next registration attempt will take.
    std::uint32_t nextID() const { return nextID_; }
    bool hasHandler() const { return handler_.has_value(); }

private:
    bool installHandler();

    HotKeys& hotKeys_;
    std::function<void(const ShortcutAction&)> onAction_;
    Logger log_;
    std::optional<HotKeyHandlerRef> handler_;
    std::map<std::uint32_t, Registered> registered_;
    std::uint32_t nextID_ = 1;
    // The installed handler holds this weakly; it dies with the manager.
    OwnerToken<ShortcutManager> self_;
};

} // namespace sashwright
