#pragma once

#include <QKeySequence>

#include <cstdint>
#include <string>

namespace sashwright {

// The key sequence a menu shows for a key equivalent (one character in the menu convention,
// UTF-8) and modifierFlag bits. Command is the Super (Meta) key and option is Alt. An
// upper-case letter implies shift. Empty or unknown equivalents give an empty sequence.
QKeySequence menuKeySequence(const std::string& keyEquivalent, std::uint64_t modifiers);

} // namespace sashwright
