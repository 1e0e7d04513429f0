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

    static const ShortcutBindings& defaults();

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
