#pragma once

#include "Platform/PropertyList.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutProposal.h"
#include "SashwrightStore/SystemShortcut.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace sashwright {

// The combo of every action. No two actions ever share a combo.
struct ShortcutBindings {
    // Indexed like `ShortcutAction::all()`, so every action always has a combo.
    std::array<KeyCombo, ShortcutAction::count> combos = defaultCombos();

    // The bindings every action starts with in this process (the chosen default combos).
    static const ShortcutBindings& defaults();

    // The default combos where the system leaves control-option to programs: control-option
    // with the digits 1-4 (layouts), Z (focus), Return (make main), the arrows (swaps) and P
    // (pause), in `ShortcutAction::all()` order.
    static std::array<KeyCombo, ShortcutAction::count> standardDefaults();
    // The default combos on X11 desktops: the same keys with control, option and command
    // (Ctrl+Alt+Super). Stock window managers keep Ctrl+Alt with the arrows and the digits for
    // themselves, and none of those surveyed in docs/shortcuts.md binds these.
    static std::array<KeyCombo, ShortcutAction::count> x11Defaults();
    // Chooses the default combos of this process; called once at start, before any bindings
    // are made or read. Stored bindings keep their meaning: only actions without a stored
    // combo follow the choice.
    static void useDefaults(const std::array<KeyCombo, ShortcutAction::count>& combos);

    // The bindings from the value stored under "shortcuts": a dictionary from storage key to
    // stored combo text. Each member that is missing, not a text, unparsable, not
    // acceptable or typing a character leaves that action at its default; so does a stored
    // combo that clashes with another action's. Any other shape gives the defaults.
    static ShortcutBindings fromStored(const std::optional<PropertyValue>& stored);

    // The action's combo.
    KeyCombo operator[](const ShortcutAction& action) const;

    // Every (action, combo) pair in `ShortcutAction::all()` order.
    std::vector<std::pair<ShortcutAction, KeyCombo>> all() const;

    // The first action (in `ShortcutAction::all()` order) bound to `combo`.
    std::optional<ShortcutAction> action(const KeyCombo& combo) const;

    bool isDefault(const ShortcutAction& action) const;

    // Binds `combo` to `action`. An action that held `combo` before takes over `action`'s
    // previous combo, so the two swap.
    void bind(const KeyCombo& combo, const ShortcutAction& action);

    // Judges `combo` for `action` without changing anything. `system` is the list of combos
    // in use elsewhere; `canRegister` answers whether the system would register a combo as a
    // hot key. Callers propose only acceptable combos.
    ShortcutProposal propose(const KeyCombo& combo, const ShortcutAction& action,
                             const std::vector<SystemShortcut>& system,
                             const std::function<bool(const KeyCombo&)>& canRegister) const;

    // What to store under "shortcuts": storage key -> stored combo text for every action
    // whose combo differs from its default. Defaults are left out so that a later change of
    // a default reaches everyone who never rebound that action.
    PropertyDictionary stored() const;

    friend bool operator==(const ShortcutBindings&, const ShortcutBindings&) = default;

private:
    static std::array<KeyCombo, ShortcutAction::count> defaultCombos();
};

} // namespace sashwright

template <>
struct std::hash<sashwright::ShortcutBindings> {
    std::size_t operator()(const sashwright::ShortcutBindings& bindings) const noexcept {
        std::size_t hash = 0;
        for (const auto& combo : bindings.combos) {
            hash = hash * 31 + std::hash<sashwright::KeyCombo>{}(combo);
        }
        return hash;
    }
};
