/*
 * Reads and writes per-display layout choices. Entries live in a dictionary under displaysKey,
 * keyed by the display's raw value, while the top-level layout and sideFraction keys hold the most
 * recent choice. build fills each field from an entry's texts and falls back field by field. load
 * pins a display that has no usable entry to the current latest choice by writing it in. save
 * updates both the display's entry and the latest choice.
 */
#include "SashwrightStore/LayoutPreference.h"

#include <map>
#include <string>

namespace sashwright {

namespace {

using TextDictionary = std::map<std::string, std::string>;

// Each field falls back on its own when its text is missing or names no case.
LayoutPreference build(const TextDictionary& entry, const LayoutPreference& fallback) {
    LayoutPreference result = fallback;
    if (auto found = entry.find(LayoutPreference::layoutKey); found != entry.end()) {
        // An entry with an unknown layout text but a valid side fraction keeps the fallback layout
        // and the stored side fraction.
        result.layout = layoutFromRawValue(found->second).value_or(fallback.layout);
    }
    if (auto found = entry.find(LayoutPreference::sideFractionKey); found != entry.end()) {
        result.sideFraction = sideFractionFromRawValue(found->second).value_or(fallback.sideFraction);
    }
    return result;
}

// A stored entry counts only when every one of its values is a text.
std::optional<TextDictionary> textDictionary(const PropertyValue& value) {
    const auto* dictionary = value.as<PropertyDictionary>();
    if (dictionary == nullptr) {
        return std::nullopt;
    }
    TextDictionary texts;
    for (const auto& [key, member] : *dictionary) {
        const auto* text = member.as<std::string>();
        // One non-text member discards the whole entry, so load treats the display as unseen and
        // overwrites its entry.
        if (text == nullptr) {
            return std::nullopt;
        }
        texts.emplace(key, *text);
    }
    return texts;
}

} // namespace

LayoutPreference LayoutPreference::latest(const Preferences& defaults) {
    TextDictionary entry;
    if (auto layout = defaults.string(layoutKey)) {
        entry.emplace(layoutKey, *layout);
    }
    if (auto sideFraction = defaults.string(sideFractionKey)) {
        entry.emplace(sideFractionKey, *sideFraction);
    }
    return build(entry, defaultValue());
}

LayoutPreference LayoutPreference::load(const DisplayID& display, Preferences& defaults) {
    auto displays = defaults.dictionary(displaysKey).value_or(PropertyDictionary{});
    if (auto found = displays.find(display.rawValue); found != displays.end()) {
        if (auto entry = textDictionary(found->second)) {
            // Fields missing from a well-formed entry come from the latest choice rather than
            // grid/half, and the entry is not rewritten.
            return build(*entry, latest(defaults));
        }
    }
    auto result = latest(defaults);
    // Writing the entry now means later saves on other displays no longer change what this display
    // loads.
    displays[display.rawValue] = result.entry();
    defaults.set(displaysKey, std::move(displays));
    return result;
}

void LayoutPreference::save(const DisplayID& display, Preferences& defaults) const {
    auto displays = defaults.dictionary(displaysKey).value_or(PropertyDictionary{});
    displays[display.rawValue] = entry();
    defaults.set(displaysKey, std::move(displays));
    defaults.set(layoutKey, std::string(rawValue(layout)));
    defaults.set(sideFractionKey, std::string(rawValue(sideFraction)));
}

PropertyDictionary LayoutPreference::entry() const {
    return {{layoutKey, std::string(rawValue(layout))},
            {sideFractionKey, std::string(rawValue(sideFraction))}};
}

} // namespace sashwright
