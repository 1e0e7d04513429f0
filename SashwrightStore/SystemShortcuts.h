#pragma once

#include "Platform/Preferences.h"
#include "Platform/PropertyList.h"
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/ShortcutWording.h"
#include "SashwrightStore/SystemShortcut.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace sashwright {

// The combos the system and ordinary applications already use, so that a new binding can
// be warned about before it takes one of them away.
struct SystemShortcuts {
    // Where the system keeps its own hot keys: a dictionary from the hot-key id (decimal
    // text) to { "enabled", optional "value": { "parameters": [character, key code, mask] } }.
    static constexpr std::string_view domain = "com.apple.symbolichotkeys";
    static constexpr std::string_view key = "AppleSymbolicHotKeys";

    // The system hot keys taken to be on when the system's preferences say nothing of them.
    static const std::map<std::int64_t, SystemShortcut>& defaultSymbolic();

    // Combos ordinary applications use by convention.
    static const std::vector<SystemShortcut>& fixed();

    // The list in force now: refreshes the foreign domain and merges what it holds.
    static std::vector<SystemShortcut> read(ForeignPreferences& preferences, const ShortcutWording& wording);

    // `fixed()` followed by the system hot keys, ascending by id: the defaults, as changed,
    // added or switched off by the stored dictionary. Malformed entries are skipped or drop
    // their id.
    static std::vector<SystemShortcut> merged(const std::optional<PropertyValue>& symbolicHotKeys,
                                              const ShortcutWording& wording);

    // The combo of one entry's "value" member, or none when it is malformed.
    static std::optional<KeyCombo> combo(const PropertyValue& value);
};

} // namespace sashwright
