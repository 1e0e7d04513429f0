#include "SashwrightStore/ShortcutWording.h"

#include "SashwrightStore/KeyNames.h"

#include <array>
#include <optional>

namespace sashwright {
namespace {

// A key as Linux desktops write it: the drawn name is the one Qt's menus show (so a
// combination reads the same in the tray menu and in the settings window), the spoken one
// is the full word.
struct KeyName {
    int code;
    std::string_view drawn;
    std::string_view spoken;
};

// The keys the Mac draws as symbols; every other key keeps its label (letters, digits,
// punctuation, F1...F20).
constexpr std::array<KeyName, 14> namedKeys{{
    {36, "Return", "Return"},
    {48, "Tab", "Tab"},
    {49, "Space", "Space"},
    {51, "Backspace", "Backspace"},
    {53, "Esc", "Escape"},
    {117, "Del", "Delete"},
    {115, "Home", "Home"},
    {119, "End", "End"},
    {116, "PgUp", "Page Up"},
    {121, "PgDown", "Page Down"},
    {123, "Left", "Left"},
    {124, "Right", "Right"},
    {125, "Down", "Down"},
    {126, "Up", "Up"},
}};

// In the order of `ShortcutModifiers::named()`: control, option, shift, command.
constexpr std::array<std::string_view, 4> drawnModifiers{"Ctrl", "Alt", "Shift", "Super"};
constexpr std::array<std::string_view, 4> spokenModifiers{"Control", "Alt", "Shift", "Super"};

std::optional<KeyName> namedKey(int code) {
    for (const auto& key : namedKeys) {
        if (key.code == code) {
            return key;
        }
    }
    return std::nullopt;
}

std::string keyText(int code, bool spoken) {
    if (auto named = namedKey(code)) {
        return std::string(spoken ? named->spoken : named->drawn);
    }
    if (const auto* key = KeyNames::key(code)) {
        return key->label;
    }
    return "Key " + std::to_string(code);
}

std::string written(const KeyCombo& combo, const std::array<std::string_view, 4>& modifierNames,
                    std::string_view separator, bool spoken) {
    std::string text;
    const auto& named = ShortcutModifiers::named();
    for (std::size_t index = 0; index < named.size(); ++index) {
        if (combo.modifiers.contains(ShortcutModifiers{named[index].bit})) {
            text += modifierNames[index];
            text += separator;
        }
    }
    return text + keyText(combo.keyCode, spoken);
}

} // namespace

std::string ShortcutWording::display(const KeyCombo& combo) const {
    if (keys == KeyWriting::symbols) {
        return combo.display();
    }
    return written(combo, drawnModifiers, "+", false);
}

std::string ShortcutWording::spoken(const KeyCombo& combo) const {
    if (keys == KeyWriting::symbols) {
        return combo.spoken();
    }
    return written(combo, spokenModifiers, " ", true);
}

std::string_view ShortcutWording::characterFix() const {
    return keys == KeyWriting::symbols ? "⌃ or ⌘" : "Ctrl or Super";
}

std::string_view ShortcutWording::spokenCharacterFix() const {
    return keys == KeyWriting::symbols ? "Control or Command" : "Control or Super";
}

} // namespace sashwright
