#pragma once

#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutAction.h"
#include "SashwrightStore/ShortcutWording.h"

#include <optional>
#include <string>
#include <variant>

namespace sashwright {

// Why a proposed combo cannot simply be bound.
struct ShortcutConflict {
    // Another of the program's own actions has the combo.
    struct AppAction {
        ShortcutAction action;
        friend bool operator==(const AppAction&, const AppAction&) = default;
    };
    // The system or ordinary applications use the combo; `name` is who.
    struct System {
        std::string name;
        friend bool operator==(const System&, const System&) = default;
    };
    // The system would not register the combo as a hot key.
    struct Refused {
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    // Option or option-shift with a character key types a character.
    struct TypesCharacter {
        friend bool operator==(const TypesCharacter&, const TypesCharacter&) = default;
    };
    using Case = std::variant<AppAction, System, Refused, TypesCharacter>;

    Case value;

    static ShortcutConflict appAction(ShortcutAction action) { return {AppAction{action}}; }
    static ShortcutConflict system(std::string name) { return {System{std::move(name)}}; }
    static ShortcutConflict refused() { return {Refused{}}; }
    static ShortcutConflict typesCharacter() { return {TypesCharacter{}}; }

    // The sentence shown under the shortcut's row, naming the combo as the wording draws it.
    std::string warning(const KeyCombo& combo, const ShortcutWording& wording) const;
    // The same sentence for screen readers, naming the combo as the wording speaks it.
    std::string spokenWarning(const KeyCombo& combo, const ShortcutWording& wording) const;
    // The title of the button that binds the combo anyway; none when that is not allowed.
    std::optional<std::string> confirmTitle() const;

    friend bool operator==(const ShortcutConflict&, const ShortcutConflict&) = default;
};

} // namespace sashwright
