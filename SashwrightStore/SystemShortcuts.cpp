/*
 * Builds the list of combos that the system and ordinary applications already claim, for use in
 * conflict checks. A fixed list is always included. The symbolic hot keys start from a default
 * table keyed by id, and the stored hot-key dictionary overlays it: an entry can disable an id,
 * rebind it, or add an id the table lacks under the wording's system name. combo parses one stored
 * entry's parameters into a KeyCombo, and the helpers read numbers and switches that may be stored
 * as integers, doubles or booleans.
 */
#include "SashwrightStore/SystemShortcuts.h"

#include <charconv>
#include <cmath>
#include <string>

namespace sashwright {
namespace {

// combo rejects an entry whose stored key code falls outside 0 through this value.
constexpr int highestKeyCode = 127;

constexpr auto control = ShortcutModifiers::control;
constexpr auto option = ShortcutModifiers::option;
constexpr auto shift = ShortcutModifiers::shift;
constexpr auto command = ShortcutModifiers::command;

// The whole-number value of a stored number, cut towards zero. Booleans are not numbers
// here, and a double without an integer value (not finite or out of range) has none.
std::optional<std::int64_t> integerValue(const PropertyValue& value) {
    if (const auto* integer = value.as<std::int64_t>()) {
        return *integer;
    }
    if (const auto* real = value.as<double>()) {
        // 2^63 itself is out of range; everything strictly inside converts exactly.
        constexpr double limit = 9223372036854775808.0;
        // Example: 3.9 gives 3 and -3.9 gives -3; infinity, NaN and 9.3e18 give none.
        if (std::isfinite(*real) && *real > -limit && *real < limit) {
            return static_cast<std::int64_t>(std::trunc(*real));
        }
    }
    return std::nullopt;
}

// A decimal id with an optional sign and nothing else.
std::optional<std::int64_t> parseId(std::string_view text) {
    // from_chars accepts a leading minus but not a plus, so a plus is stripped here. "+-5" is
    // refused instead of being read as -5, and an empty text or "+" alone fails in from_chars.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Trailing characters reject the whole id, so "12a" or "12 " is not read as 12. A value past
    // the int64 range also reports an error.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return id;
}

bool isEnabled(const PropertyDictionary& entry) {
    auto found = entry.find("enabled");
    if (found == entry.end()) {
        // A missing "enabled" counts as off, so merged removes that id.
        return false;
    }
    if (const auto* flag = found->second.as<bool>()) {
        return *flag;
    }
    // A number counts as on when its whole part is nonzero, so 0.5 is off. Text and any other
    // shape are off.
    auto number = integerValue(found->second);
    return number && *number != 0;
}

} // namespace

// Keyed by stored hot-key id. merged also uses these names when a stored entry rebinds one of
// these ids.
const std::map<std::int64_t, SystemShortcut>& SystemShortcuts::defaultSymbolic() {
    static const std::map<std::int64_t, SystemShortcut> shortcuts{
        {27, {"Next Window", {50, command}}},
        {28, {"Screenshot", {20, shift | command}}},
        {29, {"Screenshot", {20, control | shift | command}}},
        {30, {"Screenshot", {21, shift | command}}},
        {31, {"Screenshot", {21, control | shift | command}}},
        {32, {"Mission Control", {126, control}}},
        {33, {"App Windows", {125, control}}},
        {36, {"Show Desktop", {103, {}}}},
        {60, {"Input Sources", {49, control}}},
        {61, {"Input Sources", {49, control | option}}},
        {64, {"Spotlight", {49, command}}},
        {65, {"Finder Search", {49, option | command}}},
        {79, {"Mission Control", {123, control}}},
        {81, {"Mission Control", {124, control}}},
        {184, {"Screenshot", {23, shift | command}}},
    };
    return shortcuts;
}

// Claimed regardless of stored settings; merged always puts these first.
const std::vector<SystemShortcut>& SystemShortcuts::fixed() {
    static const std::vector<SystemShortcut> shortcuts{
        {"App Switcher", {48, command}},
        {"App Switcher", {48, shift | command}},
        {"Settings", {43, command}},
        {"Close Window", {13, command}},
        {"Quit", {12, command}},
        {"Hide", {4, command}},
        {"Minimize", {46, command}},
        {"Full Screen", {3, control | command}},
        {"Force Quit", {53, option | command}},
        {"Lock Screen", {12, control | command}},
        {"Emoji & Symbols", {49, control | command}},
    };
    return shortcuts;
}

std::vector<SystemShortcut> SystemShortcuts::read(ForeignPreferences& preferences,
                                                  const ShortcutWording& wording) {
    const std::string domainName(domain);
    preferences.synchronize(domainName);
    return merged(preferences.copyValue(std::string(key), domainName), wording);
}

std::vector<SystemShortcut> SystemShortcuts::merged(const std::optional<PropertyValue>& symbolicHotKeys,
                                                    const ShortcutWording& wording) {
    std::map<std::int64_t, std::vector<SystemShortcut>> byId;
    // Seeded from the default table so that ids absent from storage keep their default combos. The
    // map keeps ids ascending, which sets the order of the final list.
    for (const auto& [id, shortcut] : defaultSymbolic()) {
        byId[id] = {shortcut};
    }

    const auto* entries = symbolicHotKeys ? symbolicHotKeys->as<PropertyDictionary>() : nullptr;
    if (entries != nullptr) {
        for (const auto& [idText, member] : *entries) {
            auto id = parseId(idText);
            const auto* entry = member.as<PropertyDictionary>();
            // Ids that are not decimal text, and members that are not dictionaries, are skipped;
            // any default for that id stays in place.
            if (!id || entry == nullptr) {
                continue;
            }
            if (!isEnabled(*entry)) {
                // A disabled entry removes the id even when it is a default, so that combo no
                // longer counts as claimed.
                byId.erase(*id);
                continue;
            }
            auto value = entry->find("value");
            if (value == entry->end()) {
                continue; // on, as the defaults have it
            }
            auto known = defaultSymbolic().find(*id);
            // Ids missing from the default table are named with the wording's system name, for
            // example "macOS" or "X11".
            auto name = known != defaultSymbolic().end() ? known->second.name : wording.systemName;
            if (auto parsed = combo(value->second)) {
                byId[*id] = {SystemShortcut{std::move(name), *parsed}};
            } else {
                // An enabled entry whose value does not parse drops the id instead of keeping its
                // default combo.
                byId.erase(*id);
            }
        }
    }

    // The fixed list comes first, followed by the hot keys in ascending id order. propose reports
    // the first match, so a fixed entry's name wins over a hot key with the same combo.
    std::vector<SystemShortcut> list = fixed();
    for (auto& [id, shortcuts] : byId) {
        list.insert(list.end(), shortcuts.begin(), shortcuts.end());
    }
    return list;
}

std::optional<KeyCombo> SystemShortcuts::combo(const PropertyValue& value) {
    const auto* dictionary = value.as<PropertyDictionary>();
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    auto found = dictionary->find("parameters");
    if (found == dictionary->end()) {
        return std::nullopt;
    }
    const auto* parameters = found->second.as<PropertyArray>();
    // Exactly three parameters are required. Only the second, the key code, and the third, the
    // modifier mask, are read; the first is not used here.
    if (parameters == nullptr || parameters->size() != 3) {
        return std::nullopt;
    }
    auto keyCode = integerValue((*parameters)[1]);
    auto mask = integerValue((*parameters)[2]);
    // Any integer mask is accepted, and a mask of 0 gives a combo with no modifiers.
    if (!keyCode || *keyCode < 0 || *keyCode > highestKeyCode || !mask) {
        return std::nullopt;
    }
    // The mask uses the key-event modifier flags; every other bit is ignored.
    auto modifiers = ShortcutModifiers::fromEventFlags(static_cast<std::uint64_t>(*mask));
    return KeyCombo{static_cast<int>(*keyCode), modifiers};
}

} // namespace sashwright
