// Stored bindings and the system's hot-key dictionary may hold anything another program
// wrote. Reading them must never crash and must always give usable, distinct bindings and
// a well-formed list of system shortcuts.

#include "SashwrightStore/ShortcutBindings.h"
#include "SashwrightStore/SystemShortcuts.h"
#include "fuzz/PropertyJson.h"

#include <cstdlib>
#include <unordered_set>

namespace {

using namespace sashwright;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every binding must be acceptable, must not type a character, and must lead back to its action.
// Its stored form must hold only strings and read back equal.
void checkBindings(const std::optional<PropertyValue>& raw) {
    auto bindings = ShortcutBindings::fromStored(raw);
    std::unordered_set<KeyCombo> seen;
    for (const auto& [action, combo] : bindings.all()) {
        require(combo.isAcceptable() && !combo.typesCharacter());
        // insert returns false in second when the combo was already bound to an earlier action,
        // which would make two actions share one combo.
        require(seen.insert(combo).second);
        require(bindings.action(combo) == action);
    }
    auto stored = bindings.stored();
    for (const auto& [key, text] : stored) {
        require(text.is<std::string>());
    }
    require(ShortcutBindings::fromStored(PropertyValue(stored)) == bindings);
}

// The merged list must start with the fixed shortcuts in their order. Every entry, fixed or read
// from the raw value, needs a key code in 0...127 and a name.
void checkSystem(const std::optional<PropertyValue>& raw) {
    auto wording = ShortcutWording::macOS();
    auto list = SystemShortcuts::merged(raw, wording);
    const auto& fixed = SystemShortcuts::fixed();
    require(list.size() >= fixed.size());
    for (std::size_t index = 0; index < fixed.size(); ++index) {
        require(list[index] == fixed[index]);
    }
    for (const auto& shortcut : list) {
        require(shortcut.combo.keyCode >= 0 && shortcut.combo.keyCode <= 127);
        require(!shortcut.name.empty());
    }

    // Judging every listed combo must not disturb the bindings.
    auto bindings = ShortcutBindings::fromStored(raw);
    const auto before = bindings;
    // Refuses every key code divisible by 3 (for example 0, 3 or 126), so proposals also meet
    // combos that cannot be registered.
    auto canRegister = [](const KeyCombo& combo) { return combo.keyCode % 3 != 0; };
    for (const auto& shortcut : list) {
        // Only the conflict warnings are checked. Each one must have wording for the combo that
        // caused it.
        auto proposal = bindings.propose(shortcut.combo, ShortcutAction::makeMain(), list, canRegister);
        if (const auto* conflict = std::get_if<ShortcutConflict>(&proposal.value)) {
            require(!conflict->warning(shortcut.combo, wording).empty());
        }
    }
    // propose may only judge; a proposal that changed the bindings would fail here.
    require(bindings == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Null when the bytes are not JSON. Both checks then read it as nothing stored.
    auto value = sashwright::fuzzing::propertyFromJsonBytes(data, size);
    checkBindings(value);
    checkSystem(value);
    return 0;
}
