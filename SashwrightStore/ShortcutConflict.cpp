/*
 * Turns a conflict into a warning sentence by visiting the conflict's case with the combo text and
 * the modifier wording. warning and spokenWarning differ only in which of the wording's drawn or
 * spoken forms they pass in. confirmTitle decides which conflicts the user may override.
 */
#include "SashwrightStore/ShortcutConflict.h"

namespace sashwright {
namespace {

// Each case builds only its clause, and a full stop is appended once after the visit; refusedLead
// is therefore followed by the combo and then the stop.
std::string sentence(const ShortcutConflict& conflict, const std::string& comboText,
                     std::string_view modifierWording, const ShortcutWording& wording) {
    struct Text {
        const std::string& combo;
        std::string_view modifiers;
        const ShortcutWording& wording;

        std::string operator()(const ShortcutConflict::AppAction& taken) const {
            return combo + " is used by " + std::string(taken.action.title());
        }
        std::string operator()(const ShortcutConflict::System& taken) const {
            return combo + " is used by " + taken.name;
        }
        std::string operator()(const ShortcutConflict::Refused& /*conflict*/) const {
            return wording.refusedLead + combo;
        }
        std::string operator()(const ShortcutConflict::TypesCharacter& /*conflict*/) const {
            return combo + " types a character. Add " + std::string(modifiers);
        }
    };
    return std::visit(Text{comboText, modifierWording, wording}, conflict.value) + ".";
}

} // namespace

std::string ShortcutConflict::warning(const KeyCombo& combo, const ShortcutWording& wording) const {
    return sentence(*this, wording.display(combo), wording.characterFix(), wording);
}

std::string ShortcutConflict::spokenWarning(const KeyCombo& combo, const ShortcutWording& wording) const {
    return sentence(*this, wording.spoken(combo), wording.spokenCharacterFix(), wording);
}

// Refused and TypesCharacter give none. Only clashes with this program's actions, where binding
// swaps them, and with system or application shortcuts can be confirmed.
std::optional<std::string> ShortcutConflict::confirmTitle() const {
    if (std::holds_alternative<AppAction>(value)) {
        return "Swap";
    }
    if (std::holds_alternative<System>(value)) {
        return "Use Anyway";
    }
    return std::nullopt;
}

} // namespace sashwright
