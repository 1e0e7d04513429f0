/*
 * Turns a menu key equivalent plus modifier bits into a single-combination QKeySequence, and
 * writes such a sequence back as menu text. `qtKey` maps one lower-case or special code point to a
 * Qt key. `menuKeySequence` first folds upper case into Shift and then ORs in the modifiers.
 * `menuKeyText` spells out the modifiers itself only when Meta is present, and otherwise leaves
 * the wording to Qt.
 */
#include "Platforms/Qt/MenuKeySequence.h"

#include "Platform/InputState.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace sashwright {

namespace {

// Tries the switch first, then the function-key range, then letters, then printable ASCII. Other
// control characters and anything from 0x7F up, outside the switch, give nullopt.
std::optional<int> qtKey(char32_t character) {
    switch (character) {
    case U'\r':
        return Qt::Key_Return;
    case U'\t':
        return Qt::Key_Tab;
    case U' ':
        return Qt::Key_Space;
    case U'\b':
        return Qt::Key_Backspace;
    case 0x1B:
        return Qt::Key_Escape;
    case 0xF700:
        return Qt::Key_Up;
    case 0xF701:
        return Qt::Key_Down;
    case 0xF702:
        return Qt::Key_Left;
    case 0xF703:
        return Qt::Key_Right;
    case 0xF728:
        return Qt::Key_Delete;
    case 0xF729:
        return Qt::Key_Home;
    case 0xF72B:
        return Qt::Key_End;
    case 0xF72C:
        return Qt::Key_PageUp;
    case 0xF72D:
        return Qt::Key_PageDown;
    default:
        break;
    }
    if (character >= 0xF704 && character <= 0xF717) {
        // The range holds twenty consecutive values; e.g. 0xF706 gives Key_F1 + 2, which is
        // Key_F3.
        return Qt::Key_F1 + static_cast<int>(character - 0xF704);
    }
    if (character >= U'a' && character <= U'z') {
        // Letters become Qt's key codes, which carry no case; case is expressed only through
        // Shift.
        return Qt::Key_A + static_cast<int>(character - U'a');
    }
    // Qt's key values for printable ASCII are the characters themselves.
    if (character > U' ' && character < 0x7F) {
        return static_cast<int>(character);
    }
    return std::nullopt;
}

} // namespace

QKeySequence menuKeySequence(const std::string& keyEquivalent, std::uint64_t modifiers, bool global) {
    QString text = QString::fromStdString(keyEquivalent);
    auto codePoints = text.toUcs4();
    // Anything other than exactly one code point, such as an empty string or "ab", gives an empty
    // sequence.
    if (codePoints.size() != 1) {
        return {};
    }
    char32_t character = codePoints.front();
    int combination = 0;
    // For example "Q" becomes key Q with Shift, the same as "q" with the shift bit. When both
    // apply, Shift is set once, because OR repeats harmlessly.
    if (character >= U'A' && character <= U'Z') {
        combination |= Qt::SHIFT;
        character = character - U'A' + U'a';
    }
    auto key = qtKey(character);
    if (!key) {
        return {};
    }
    combination |= *key;
    if ((modifiers & modifierFlag::shift) != 0) {
        combination |= Qt::SHIFT;
    }
    if ((modifiers & modifierFlag::control) != 0) {
        combination |= Qt::CTRL;
    }
    if ((modifiers & modifierFlag::option) != 0) {
        combination |= Qt::ALT;
    }
    if ((modifiers & modifierFlag::command) != 0) {
        // If a non-global shortcut has both command and control, they collapse into a single Ctrl.
        combination |= global ? Qt::META : Qt::CTRL;
    }
    return QKeySequence(combination);
}

QString menuKeyText(const QKeySequence& sequence) {
    if (sequence.isEmpty()) {
        return {};
    }
    const QKeyCombination combination = sequence[0];
    // Without Meta, Qt's native text is used unchanged.
    if (!combination.keyboardModifiers().testFlag(Qt::MetaModifier)) {
        return sequence.toString(QKeySequence::NativeText);
    }
    QString text;
    // The fixed order puts Super last; e.g. Meta+Shift+F is written "Shift+Super+F".
    for (const auto& [modifier, name] : {std::pair{Qt::ControlModifier, "Ctrl+"}, std::pair{Qt::AltModifier, "Alt+"},
                                         std::pair{Qt::ShiftModifier, "Shift+"}, std::pair{Qt::MetaModifier, "Super+"}}) {
        if (combination.keyboardModifiers().testFlag(modifier)) {
            text += QLatin1String(name);
        }
    }
    return text + QKeySequence(combination.key()).toString(QKeySequence::NativeText);
}

} // namespace sashwright
