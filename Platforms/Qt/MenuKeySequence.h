#pragma once

#include <QKeySequence>

#include <cstdint>
#include <string>

namespace sashwright {

// The key sequence a menu shows for a key equivalent (one character in the menu convention,
// UTF-8) and modifierFlag bits. Option is Alt. Command is Ctrl for the program's own commands,
// as Linux programs have them (Ctrl+Q quits), and the Super (Meta) key for a `global` hot key,
// which is how hot keys are registered. An upper-case letter implies shift. Empty or unknown
// equivalents give an empty sequence.
QKeySequence menuKeySequence(const std::string& keyEquivalent, std::uint64_t modifiers, bool global = false);

// How a menu writes `sequence` (one combination): Qt's own wording, except that the key Qt
// calls Meta is named Super, as X11 desktops name it, and comes last among the modifiers.
QString menuKeyText(const QKeySequence& sequence);

} // namespace sashwright
