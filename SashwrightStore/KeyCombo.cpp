/*
 * Parses, checks and formats keyboard shortcuts. Stored text is split at '+': the last piece is
 * the key code and the earlier pieces are modifier names. storedValue, display and spoken all emit
 * modifiers in the order of ShortcutModifiers::named(), followed by the key's row from KeyNames.
 * isAcceptable and typesCharacter also look the key up there, so a code missing from that table is
 * neither bindable nor typing.
 */
#include "SashwrightStore/KeyCombo.h"

#include "SashwrightStore/KeyNames.h"

#include <charconv>
#include <vector>

namespace sashwright {
namespace {

// fromStoredValue rejects larger codes before the key table is consulted.
constexpr int highestKeyCode = 127;

std::string unknownKeyLabel(int keyCode) {
    return "Key " + std::to_string(keyCode);
}

// Splits at every separator and keeps empty pieces, so that "control++18" and "+18" are
// seen as malformed rather than silently repaired.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The last piece may be empty, as in "18+", which then fails to parse as a number.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A whole decimal integer with an optional leading minus sign; nothing else around it.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars rejects a leading '+' and surrounding spaces and reports overflow as an error, so
    // "+5", " 5" and "99999999999999999999" all give none.
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last) {
        return std::nullopt;
    }
    return value;
}

std::optional<ShortcutModifiers> modifierNamed(std::string_view name) {
    for (const auto& entry : ShortcutModifiers::named()) {
        if (entry.name == name) {
            return ShortcutModifiers{entry.bit};
        }
    }
    return std::nullopt;
}

} // namespace

KeyCombo KeyCombo::fromEvent(int keyCode, std::uint64_t modifierFlags) {
    return KeyCombo{keyCode, ShortcutModifiers::fromEventFlags(modifierFlags)};
}

std::optional<KeyCombo> KeyCombo::fromStoredValue(std::string_view text) {
    auto pieces = splitKeepingEmpty(text, '+');
    // The split always yields at least one piece, so back() exists even for empty text.
    auto code = parseDecimal(pieces.back());
    if (!code || *code < 0 || *code > highestKeyCode) {
        return std::nullopt;
    }
    ShortcutModifiers modifiers;
    // Walks every piece except the last, which is the key code; "18" alone has no modifiers.
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) {
        auto modifier = modifierNamed(pieces[index]);
        // A repeated modifier, as in "shift+shift+0", is rejected rather than merged; an empty
        // piece names no modifier.
        if (!modifier || modifiers.contains(*modifier)) {
            return std::nullopt;
        }
        modifiers |= *modifier;
    }
    return KeyCombo{static_cast<int>(*code), modifiers};
}

bool KeyCombo::isAcceptable() const {
    const auto* key = KeyNames::key(keyCode);
    if (key == nullptr) {
        return false;
    }
    if (key->isFunctionKey) {
        return true;
    }
    // Shift is not in this test, so shift plus a letter is refused while shift plus F5 passes
    // above.
    return modifiers.contains(ShortcutModifiers::control) || modifiers.contains(ShortcutModifiers::option) ||
           modifiers.contains(ShortcutModifiers::command);
}

bool KeyCombo::typesCharacter() const {
    const auto* key = KeyNames::key(keyCode);
    if (key == nullptr || !key->types) {
        return false;
    }
    // Exact comparison: option held together with control or command is a hot key, so this returns
    // false.
    return modifiers == ShortcutModifiers::option ||
           modifiers == (ShortcutModifiers::option | ShortcutModifiers::shift);
}

std::string KeyCombo::display() const {
    std::string text;
    // The table order, not the typed or stored order, fixes the modifier order, so each combo has
    // exactly one display, spoken and stored form.
    for (const auto& entry : ShortcutModifiers::named()) {
        if (modifiers.contains(ShortcutModifiers{entry.bit})) {
            text += entry.symbol;
        }
    }
    const auto* key = KeyNames::key(keyCode);
    text += key != nullptr ? key->label : unknownKeyLabel(keyCode);
    return text;
}

std::string KeyCombo::spoken() const {
    std::string text;
    for (const auto& entry : ShortcutModifiers::named()) {
        if (modifiers.contains(ShortcutModifiers{entry.bit})) {
            text += entry.name;
            text += '-';
        }
    }
    const auto* key = KeyNames::key(keyCode);
    if (key == nullptr) {
        text += unknownKeyLabel(keyCode);
    } else {
        // Keys without a separate spoken name, such as letters, are spoken by their label, e.g.
        // "A".
        text += key->name.value_or(key->label);
    }
    return text;
}

std::string KeyCombo::storedValue() const {
    std::string text;
    for (const auto& entry : ShortcutModifiers::named()) {
        if (modifiers.contains(ShortcutModifiers{entry.bit})) {
            text += entry.name;
            text += '+';
        }
    }
    text += std::to_string(keyCode);
    return text;
}

std::optional<std::string> KeyCombo::menuEquivalent() const {
    const auto* key = KeyNames::key(keyCode);
    if (key == nullptr) {
        return std::nullopt;
    }
    return key->menu;
}

} // namespace sashwright
