/*
 * Checks SystemShortcuts, which builds the list of combos the system holds. merged places the
 * fixed() entries first, then symbolic hot keys ordered by numeric id. Stored preferences change,
 * drop or add ids relative to built-in defaults. combo strictly parses one entry's parameters, and
 * read synchronizes the com.apple.symbolichotkeys domain before reading AppleSymbolicHotKeys. The
 * helpers below build entries in the stored shape and compare parts of the result.
 */
#include "Platform/InMemoryForeignPreferences.h"
#include "SashwrightStore/SystemShortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sashwright {
namespace {

using Dict = PropertyDictionary;
using Array = PropertyArray;

constexpr auto control = ShortcutModifiers::control;
constexpr auto option = ShortcutModifiers::option;
constexpr auto command = ShortcutModifiers::command;

// Builds one stored hot key: an enabled flag of any value type, plus a standard-typed value
// dictionary only when parameters are given, which is the shape combo reads.
PropertyValue entry(PropertyValue enabled, std::optional<Array> parameters = std::nullopt) {
    Dict dictionary{{"enabled", std::move(enabled)}};
    if (parameters) {
        dictionary.emplace("value", Dict{{"parameters", std::move(*parameters)}, {"type", "standard"}});
    }
    return dictionary;
}

// Uses the macOS wording, whose name is given to ids the defaults do not know.
std::vector<SystemShortcut> merged(Dict hotKeys) {
    return SystemShortcuts::merged(PropertyValue(std::move(hotKeys)), ShortcutWording::macOS());
}

// The system hot keys after the conventional ones, as (name, drawn form).
std::vector<std::pair<std::string, std::string>> symbolicPart(const std::vector<SystemShortcut>& list) {
    std::vector<std::pair<std::string, std::string>> part;
    // Starts after the fixed entries, which merged places first, leaving only the per-id part.
    for (std::size_t index = SystemShortcuts::fixed().size(); index < list.size(); ++index) {
        part.emplace_back(list[index].name, list[index].combo.display());
    }
    return part;
}

// Matches on name and combo together, so a Spotlight entry moved to another combo does not count
// as kept.
bool holds(const std::vector<SystemShortcut>& list, const SystemShortcut& shortcut) {
    return std::find(list.begin(), list.end(), shortcut) != list.end();
}

// Absent, non-dictionary and empty stored values all give the same list: 11 fixed entries followed
// by 15 defaults.
TEST(SystemShortcutsMerged, WithoutStoredPreferencesTheDefaultsFollowTheFixedList) {
    const std::vector<std::pair<std::string, std::string>> defaults{
        {"Next Window", "⌘`"},        {"Screenshot", "⇧⌘3"},     {"Screenshot", "⌃⇧⌘3"},
        {"Screenshot", "⇧⌘4"},        {"Screenshot", "⌃⇧⌘4"},    {"Mission Control", "⌃↑"},
        {"App Windows", "⌃↓"},        {"Show Desktop", "F11"},   {"Input Sources", "⌃Space"},
        {"Input Sources", "⌃⌥Space"}, {"Spotlight", "⌘Space"},   {"Finder Search", "⌥⌘Space"},
        {"Mission Control", "⌃←"},    {"Mission Control", "⌃→"}, {"Screenshot", "⇧⌘5"},
    };
    const std::vector<std::string> fixed{"⌘⇥", "⇧⌘⇥", "⌘,",  "⌘W",  "⌘Q",     "⌘H",
                                         "⌘M", "⌃⌘F", "⌥⌘⎋", "⌃⌘Q", "⌃⌘Space"};

    for (const auto& raw :
         {std::optional<PropertyValue>{}, std::optional<PropertyValue>{PropertyValue("junk")},
          std::optional<PropertyValue>{PropertyValue(Dict{})}}) {
        auto list = SystemShortcuts::merged(raw, ShortcutWording::macOS());
        // 26 = 11 fixed + 15 defaults.
        ASSERT_EQ(list.size(), 26u);
        for (std::size_t index = 0; index < fixed.size(); ++index) {
            EXPECT_EQ(list[index], SystemShortcuts::fixed()[index]);
            EXPECT_EQ(list[index].combo.display(), fixed[index]);
        }
        // Index 10 is the last fixed entry, ⌃⌘Space.
        EXPECT_EQ(list[10].name, "Emoji & Symbols");
        EXPECT_EQ(symbolicPart(list), defaults);
    }
}

TEST(SystemShortcutsMerged, StoredEntriesChangeAddOrRemoveTheirIds) {
    const SystemShortcut spotlight{"Spotlight", {49, command}};
    struct Case {
        std::string name;
        Dict hotKeys;
        bool keepsSpotlight;
        std::vector<SystemShortcut> added;
    };
    // Id 64 is the default Spotlight at ⌘Space. enabled keeps an id only when it is true or
    // exactly the number 1. Any other value, a missing flag or a malformed value drops the id. A
    // valid value at the same combo keeps it, and a different combo replaces it. Keys like 64x or
    // Spotlight and entries that are not dictionaries are skipped, while +64 still reads as 64. An
    // unknown id is added only with a parsable value, and its first parameter is ignored.
    const Case cases[] = {
        {"disabled", {{"64", entry(false)}}, false, {}},
        {"enabled as 0", {{"64", entry(0)}}, false, {}},
        {"enabled as 0.5", {{"64", entry(0.5)}}, false, {}},
        {"enabled as a text", {{"64", entry("1")}}, false, {}},
        {"enabled missing", {{"64", Dict{}}}, false, {}},
        {"enabled without a value", {{"64", entry(true)}}, true, {}},
        {"enabled as 1 without a value", {{"64", entry(1)}}, true, {}},
        {"enabled with its own combo", {{"64", entry(true, Array{32, 49, 1048576})}}, true, {}},
        {"moved elsewhere",
         {{"64", entry(true, Array{32, 49, 1048576 | 524288})}},
         false,
         {{"Spotlight", {49, option | command}}}},
        {"two parameters", {{"64", entry(true, Array{49, 1048576})}}, false, {}},
        {"key code out of range", {{"64", entry(true, Array{32, 128, 1048576})}}, false, {}},
        {"value not a dictionary", {{"64", Dict{{"enabled", true}, {"value", "x"}}}}, false, {}},
        {"key not a number", {{"Spotlight", entry(false)}, {"64x", entry(false)}}, true, {}},
        {"entry not a dictionary", {{"64", false}}, true, {}},
        {"signed key", {{"+64", entry(false)}}, false, {}},
        {"unknown id", {{"999", entry(true, Array{65535, 5, 262144})}}, true, {{"macOS", {5, control}}}},
        {"unknown id without a value", {{"999", entry(true)}}, true, {}},
    };
    for (const auto& c : cases) {
        auto list = merged(c.hotKeys);
        EXPECT_EQ(holds(list, spotlight), c.keepsSpotlight) << c.name;
        // Example: moved elsewhere drops the default and adds one, 26 - 1 + 1 = 26.
        auto expectedSize = 26u - (c.keepsSpotlight ? 0 : 1) + c.added.size();
        EXPECT_EQ(list.size(), expectedSize) << c.name;
        for (const auto& shortcut : c.added) {
            EXPECT_TRUE(holds(list, shortcut)) << c.name;
        }
    }
}

TEST(SystemShortcutsMerged, IdsComeInAscendingOrderAfterTheFixedList) {
    // Ids sort as numbers, so -3 comes before every default, and the lowest default, Next Window,
    // is id 27.
    auto list = merged({{"999", entry(true, Array{0, 5, 262144})}, {"-3", entry(true, Array{0, 6, 262144})}});
    // 28 = 26 defaults + 2 unknown ids.
    ASSERT_EQ(list.size(), 28u);
    EXPECT_EQ(list[11], (SystemShortcut{"macOS", {6, control}})); // id -3 before 27
    EXPECT_EQ(list[12].name, "Next Window");
    EXPECT_EQ(list.back(), (SystemShortcut{"macOS", {5, control}}));

    // A wording with its own name shows that unknown ids take their name from the wording passed
    // in.
    const ShortcutWording x11{"X11", "X11 won’t allow "};
    auto named = SystemShortcuts::merged(PropertyValue(Dict{{"999", entry(true, Array{0, 5, 262144})}}), x11);
    EXPECT_EQ(named.back(), (SystemShortcut{"X11", {5, control}}));
}

TEST(SystemShortcutsCombo, ReadsParametersStrictly) {
    struct Case {
        std::string name;
        PropertyValue value;
        std::optional<KeyCombo> expected;
    };
    // Parameters must be a list of exactly three. The second is a whole key code from 0 to 127 and
    // the third a finite numeric mask; doubles are accepted, booleans and texts are not, and the
    // first parameter is never checked. Only the four modifier bits are kept: 0x40000 alone reads
    // as control, and 0x1E0000 sets all four.
    const Case cases[] = {
        {"command-Space", Dict{{"parameters", Array{32, 49, 1048576}}}, KeyCombo{49, command}},
        {"other mask bits ignored", Dict{{"parameters", Array{0, 0, 0x40000 | 0x800000 | 0x10000}}},
         KeyCombo{0, control}},
        {"all four", Dict{{"parameters", Array{0, 127, 0x1E0000}}},
         KeyCombo{127, control | option | ShortcutModifiers::shift | command}},
        {"numbers as doubles", Dict{{"parameters", Array{"x", 49.0, 1048576.0}}}, KeyCombo{49, command}},
        {"negative key code", Dict{{"parameters", Array{0, -1, 0}}}, std::nullopt},
        {"key code 128", Dict{{"parameters", Array{0, 128, 0}}}, std::nullopt},
        {"key code a boolean", Dict{{"parameters", Array{0, true, 0}}}, std::nullopt},
        {"mask a text", Dict{{"parameters", Array{0, 49, "1048576"}}}, std::nullopt},
        {"mask not finite", Dict{{"parameters", Array{0, 49, 1e300}}}, std::nullopt},
        {"four parameters", Dict{{"parameters", Array{0, 49, 0, 0}}}, std::nullopt},
        {"parameters not a list", Dict{{"parameters", "0,49,0"}}, std::nullopt},
        {"no parameters", Dict{}, std::nullopt},
        {"not a dictionary", Array{0, 49, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemShortcuts::combo(c.value), c.expected) << c.name;
    }
}

TEST(SystemShortcutsRead, RefreshesAndReadsTheForeignDomain) {
    InMemoryForeignPreferences preferences;
    // With nothing stored, read gives the same list as merging with no value.
    auto absent = SystemShortcuts::read(preferences, ShortcutWording::macOS());
    EXPECT_EQ(absent, SystemShortcuts::merged(std::nullopt, ShortcutWording::macOS()));
    EXPECT_EQ(preferences.synchronizeCount("com.apple.symbolichotkeys"), 1);

    preferences.set("com.apple.symbolichotkeys", "AppleSymbolicHotKeys", Dict{{"64", entry(false)}});
    auto list = SystemShortcuts::read(preferences, ShortcutWording::macOS());
    // read synchronizes on each call, so a value set since the last read is seen.
    EXPECT_EQ(preferences.synchronizeCount("com.apple.symbolichotkeys"), 2);
    EXPECT_FALSE(holds(list, {"Spotlight", {49, command}}));
    // 25 = 26 defaults minus the disabled Spotlight.
    EXPECT_EQ(list.size(), 25u);
}

} // namespace
} // namespace sashwright
