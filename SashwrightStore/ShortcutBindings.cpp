/*
 * Keeps one combo per shortcut action in a fixed array indexed like ShortcutAction::all(), with
 * the process's default combos held in function-local statics that useDefaults replaces at start.
 * fromStored builds bindings from the stored dictionary and resets rebound actions that clash,
 * while stored writes back only the combos that differ from the defaults, so the two round-trip.
 * bind swaps combos so that a combo stays on one action, and propose judges a candidate combo
 * through a fixed order of checks before anything is bound. Each lookup goes from action to slot
 * through ShortcutAction::index().
 */
#include "SashwrightStore/ShortcutBindings.h"

#include "SashwrightStore/KeyNames.h"

#include <string>

namespace sashwright {
namespace {

// A combo no table key has, answered for an action outside the enumerations.
constexpr KeyCombo noCombo{-1, {}};

// Who ordinary applications' menu shortcuts are attributed to.
constexpr const char* otherApps = "other apps";

// Finds the member by the action's storage key. A missing member, a non-text value, text that does
// not parse, an unacceptable combo or one that types a character all give none, and the caller
// then keeps that action's default.
std::optional<KeyCombo> storedCombo(const PropertyDictionary& stored, const ShortcutAction& action) {
    auto member = stored.find(std::string(action.storageKey()));
    if (member == stored.end()) {
        return std::nullopt;
    }
    const auto* text = member->second.as<std::string>();
    if (text == nullptr) {
        return std::nullopt;
    }
    auto combo = KeyCombo::fromStoredValue(*text);
    if (!combo || !combo->isAcceptable() || combo->typesCharacter()) {
        return std::nullopt;
    }
    return combo;
}

// Combos that menus of ordinary applications claim by convention: command or shift-command
// with anything but a function key.
bool isMenuStyle(const KeyCombo& combo) {
    const auto command = ShortcutModifiers::command;
    // Only exactly command or exactly shift-command qualify; command-option or control-command,
    // for example, are not treated as menu-style here.
    if (combo.modifiers != command && combo.modifiers != (ShortcutModifiers::shift | command)) {
        return false;
    }
    const auto* key = KeyNames::key(combo.keyCode);
    // A key code that KeyNames does not know also counts as menu-style, so only a known function
    // key escapes this check.
    return key == nullptr || !key->isFunctionKey;
}

} // namespace

namespace {

// In `ShortcutAction::all()` order: the layouts on the digits 1-4, focus on Z, make main on
// Return, the swaps on the arrows, pause on P.
std::array<KeyCombo, ShortcutAction::count> defaultKeysWith(ShortcutModifiers modifiers) {
    // Each entry's position must match ShortcutAction::all(); reordering one list without the
    // other puts keys on the wrong actions.
    return {{
        {18, modifiers},
        {19, modifiers},
        {20, modifiers},
        {21, modifiers},
        {6, modifiers},
        {36, modifiers},
        {123, modifiers},
        {124, modifiers},
        {126, modifiers},
        {125, modifiers},
        {35, modifiers},
    }};
}

// Filled on first use with the standard defaults, so a process that never calls useDefaults still
// gets control-option combos.
std::array<KeyCombo, ShortcutAction::count>& chosenDefaults() {
    static std::array<KeyCombo, ShortcutAction::count> combos = ShortcutBindings::standardDefaults();
    return combos;
}

// Default-constructed from chosenDefaults() on first use. useDefaults overwrites its combos as
// well, because a static built before that call would otherwise keep the old defaults.
ShortcutBindings& defaultBindings() {
    static ShortcutBindings bindings;
    return bindings;
}

} // namespace

std::array<KeyCombo, ShortcutAction::count> ShortcutBindings::standardDefaults() {
    return defaultKeysWith(ShortcutModifiers::control | ShortcutModifiers::option);
}

std::array<KeyCombo, ShortcutAction::count> ShortcutBindings::x11Defaults() {
    return defaultKeysWith(ShortcutModifiers::control | ShortcutModifiers::option | ShortcutModifiers::command);
}

// Both copies change: new ShortcutBindings take their combos from chosenDefaults(), while
// defaults(), isDefault, fromStored and stored compare against defaultBindings(). Bindings built
// before this call keep the old combos.
void ShortcutBindings::useDefaults(const std::array<KeyCombo, ShortcutAction::count>& combos) {
    chosenDefaults() = combos;
    defaultBindings().combos = combos;
}

std::array<KeyCombo, ShortcutAction::count> ShortcutBindings::defaultCombos() {
    return chosenDefaults();
}

const ShortcutBindings& ShortcutBindings::defaults() {
    return defaultBindings();
}

// Starts from the current defaults and overwrites only slots that have a usable stored combo. A
// missing value, or a value that is not a dictionary, returns the defaults unchanged.
ShortcutBindings ShortcutBindings::fromStored(const std::optional<PropertyValue>& stored) {
    ShortcutBindings bindings;
    const auto* members = stored ? stored->as<PropertyDictionary>() : nullptr;
    if (members == nullptr) {
        return bindings;
    }
    const auto& actions = ShortcutAction::all();
    for (std::size_t index = 0; index < actions.size(); ++index) {
        if (auto combo = storedCombo(*members, actions[index])) {
            bindings.combos[index] = *combo;
        }
    }

    // Rebound actions that share a combo go back to their defaults, round after round,
    // until no combo is shared. A default never yields to a rebound action, and every round
    // resets at least one action, so this ends within eleven rounds.
    const auto& defaultCombos = defaults().combos;
    // Example: the stored combos put layout 1 and focus on the same combo, and neither is its
    // default; both are collected and both return to their defaults in one round. If layout 1 is
    // rebound to focus's default combo while focus keeps it, only layout 1 is collected and reset.
    while (true) {
        std::vector<std::size_t> clashing;
        for (std::size_t index = 0; index < bindings.combos.size(); ++index) {
            // An action on its default combo is never collected, so when a rebound action holds
            // that same combo, the rebound action is the one that is reset.
            if (bindings.combos[index] == defaultCombos[index]) {
                continue;
            }
            for (std::size_t other = 0; other < bindings.combos.size(); ++other) {
                if (other != index && bindings.combos[other] == bindings.combos[index]) {
                    clashing.push_back(index);
                    break;
                }
            }
        }
        if (clashing.empty()) {
            return bindings;
        }
        // Resets are applied only after the whole scan, so every clash in a round is judged
        // against the same set of combos.
        for (auto index : clashing) {
            bindings.combos[index] = defaultCombos[index];
        }
    }
}

// An action outside the enumerations has no index and gets noCombo, so no slot is read for it.
KeyCombo ShortcutBindings::operator[](const ShortcutAction& action) const {
    auto index = action.index();
    return index ? combos[*index] : noCombo;
}

std::vector<std::pair<ShortcutAction, KeyCombo>> ShortcutBindings::all() const {
    std::vector<std::pair<ShortcutAction, KeyCombo>> pairs;
    const auto& actions = ShortcutAction::all();
    pairs.reserve(actions.size());
    for (std::size_t index = 0; index < actions.size(); ++index) {
        pairs.emplace_back(actions[index], combos[index]);
    }
    return pairs;
}

// bind and fromStored keep combos distinct, so the first match found is the only one.
std::optional<ShortcutAction> ShortcutBindings::action(const KeyCombo& combo) const {
    for (std::size_t index = 0; index < combos.size(); ++index) {
        if (combos[index] == combo) {
            return ShortcutAction::all()[index];
        }
    }
    return std::nullopt;
}

bool ShortcutBindings::isDefault(const ShortcutAction& action) const {
    auto index = action.index();
    // False for an action without an index. The comparison is against defaults(), so the answer
    // follows whatever useDefaults chose.
    return index && combos[*index] == defaults().combos[*index];
}

void ShortcutBindings::bind(const KeyCombo& combo, const ShortcutAction& action) {
    auto index = action.index();
    if (!index) {
        return;
    }
    // The old combo is saved first because the current holder of `combo` receives it. The break
    // stops at the first holder, which is the only one while combos stay distinct. Rebinding an
    // action to its own combo finds the action itself and changes nothing.
    auto previous = combos[*index];
    for (std::size_t other = 0; other < combos.size(); ++other) {
        if (combos[other] == combo) {
            if (other != *index) {
                combos[other] = previous;
            }
            break;
        }
    }
    combos[*index] = combo;
}

// The checks run in a fixed order and the first match decides: unchanged, types a character, held
// by another action, refused by canRegister, listed in `system`, then menu-style. Example: command
// with a letter key that no action holds and that `system` does not list passes every earlier
// check and comes back as a conflict attributed to other apps.
ShortcutProposal ShortcutBindings::propose(const KeyCombo& combo, const ShortcutAction& action,
                                           const std::vector<SystemShortcut>& system,
                                           const std::function<bool(const KeyCombo&)>& canRegister) const {
    if (combo == (*this)[action]) {
        return ShortcutProposal::unchanged();
    }
    if (combo.typesCharacter()) {
        return ShortcutProposal::conflict(ShortcutConflict::typesCharacter());
    }
    // Checked before canRegister, so a clash with one of this program's actions is reported as
    // that action even when canRegister would also refuse the combo.
    for (const auto& [other, otherCombo] : all()) {
        if (other != action && otherCombo == combo) {
            return ShortcutProposal::conflict(ShortcutConflict::appAction(other));
        }
    }
    // Without a way to ask, nothing is known to be refused.
    if (canRegister && !canRegister(combo)) {
        return ShortcutProposal::conflict(ShortcutConflict::refused());
    }
    for (const auto& shortcut : system) {
        if (shortcut.combo == combo) {
            return ShortcutProposal::conflict(ShortcutConflict::system(shortcut.name));
        }
    }
    if (isMenuStyle(combo)) {
        return ShortcutProposal::conflict(ShortcutConflict::system(otherApps));
    }
    return ShortcutProposal::apply();
}

// Compared against defaults(), so an action left on its default writes no member. fromStored then
// restores it from whatever defaults the next process chooses.
PropertyDictionary ShortcutBindings::stored() const {
    PropertyDictionary members;
    const auto& actions = ShortcutAction::all();
    for (std::size_t index = 0; index < actions.size(); ++index) {
        if (combos[index] != defaults().combos[index]) {
            members.emplace(std::string(actions[index].storageKey()), combos[index].storedValue());
        }
    }
    return members;
}

} // namespace sashwright
