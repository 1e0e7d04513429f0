/*
 * Tests ShortcutAction's fixed order and ShortcutBindings, which gives each action a distinct
 * KeyCombo. fromStored reads a dictionary keyed by storage keys. Each member falls back to its
 * default on its own when missing or invalid, and clashes are resolved in rounds in favour of
 * defaults. stored holds only the members that differ from the current defaults, each as modifier
 * names joined by "+" with the key code. bind gives an action a combo and hands the action's old
 * combo to the combo's former owner. useDefaults switches the defaults for the whole process,
 * which the X11 fixture does around each of its tests.
 */
#include "SashwrightStore/ShortcutBindings.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_set>

namespace sashwright {
namespace {

constexpr auto control = ShortcutModifiers::control;
constexpr auto option = ShortcutModifiers::option;
constexpr auto shift = ShortcutModifiers::shift;
// Every standard default combo uses these two modifiers.
constexpr auto controlOption = control | option;

const auto grid = ShortcutAction::chooseLayout(Layout::grid);
const auto columns = ShortcutAction::chooseLayout(Layout::columns);
const auto rows = ShortcutAction::chooseLayout(Layout::rows);

TEST(ShortcutActionTest, FixedOrderKeysTitlesAndDefaults) {
    struct Row {
        ShortcutAction action;
        std::string storageKey;
        std::string title;
        std::string defaultDisplay;
        std::string description;
    };
    const Row expected[] = {
        {grid, "grid", "Grid", "⌃⌥1", "chooseLayout(grid)"},
        {columns, "columns", "Columns", "⌃⌥2", "chooseLayout(columns)"},
        {rows, "rows", "Rows", "⌃⌥3", "chooseLayout(rows)"},
        {ShortcutAction::chooseLayout(Layout::side), "side", "Side", "⌃⌥4", "chooseLayout(side)"},
        {ShortcutAction::toggleFocus(), "focus", "Focus mode", "⌃⌥Z", "toggleFocus"},
        {ShortcutAction::makeMain(), "makeMain", "Make main", "⌃⌥↩", "makeMain"},
        {ShortcutAction::swap(Direction::left), "swapLeft", "Swap left", "⌃⌥←", "swap(left)"},
        {ShortcutAction::swap(Direction::right), "swapRight", "Swap right", "⌃⌥→", "swap(right)"},
        {ShortcutAction::swap(Direction::up), "swapUp", "Swap up", "⌃⌥↑", "swap(up)"},
        {ShortcutAction::swap(Direction::down), "swapDown", "Swap down", "⌃⌥↓", "swap(down)"},
        {ShortcutAction::togglePause(), "pause", "Pause tiling", "⌃⌥P", "togglePause"},
    };
    // Checks the fixed order against the table: each action's index, storage key, title,
    // description, default display and position among the default pairs.
    const auto& all = ShortcutAction::all();
    ASSERT_EQ(all.size(), std::size(expected));
    const auto pairs = ShortcutBindings::defaults().all();
    std::set<std::size_t> hashes;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& row = expected[index];
        EXPECT_EQ(all[index], row.action) << index;
        EXPECT_EQ(all[index].index(), index);
        EXPECT_EQ(all[index].storageKey(), row.storageKey);
        EXPECT_EQ(all[index].title(), row.title);
        EXPECT_EQ(all[index].description(), row.description);
        EXPECT_EQ(ShortcutBindings::defaults()[row.action].display(), row.defaultDisplay) << row.storageKey;
        EXPECT_EQ(pairs[index].first, row.action);
        hashes.insert(std::hash<ShortcutAction>{}(row.action));
    }
    // Distinct hashes for every action, so hashing separates all eleven.
    EXPECT_EQ(hashes.size(), all.size());
    // A default-constructed ShortcutBindings holds the current defaults.
    EXPECT_EQ(ShortcutBindings{}, ShortcutBindings::defaults());
}

struct StoredCase {
    std::string name;
    std::optional<PropertyValue> stored;
    std::map<std::string, std::string> changed; // storage key -> display form; others at default
};

// Reading stored bindings: each member falls back to its default on its own, and clashes
// are resolved in favour of defaults.
TEST(ShortcutBindingsStored, FallsBackMemberByMemberAndResolvesClashes) {
    using Dict = PropertyDictionary;
    // The expected displays show key code 5 as G, 18 as 1 and 19 as 2. Rejected cases include a
    // combo that is not acceptable, one that types a character, non-text values, unparsable text
    // and codes outside the key table. A function key with no modifiers is accepted and displays
    // as F13.
    const StoredCase cases[] = {
        {"nothing stored", std::nullopt, {}},
        {"not a dictionary", PropertyValue("control+option+5"), {}},
        {"an array", PropertyValue(PropertyArray{"control+option+5"}), {}},
        {"one rebound member", PropertyValue(Dict{{"grid", "control+option+5"}}), {{"grid", "⌃⌥G"}}},
        {"unknown keys are ignored",
         PropertyValue(Dict{{"Grid", "control+option+5"}, {"other", "command+1"}}),
         {}},
        {"clash with a default", PropertyValue(Dict{{"grid", "control+option+19"}}), {}},
        {"clash of a default's owner", PropertyValue(Dict{{"focus", "control+option+18"}}), {}},
        {"stored swap",
         PropertyValue(Dict{{"grid", "control+option+19"}, {"columns", "control+option+18"}}),
         {{"grid", "⌃⌥2"}, {"columns", "⌃⌥1"}}},
        {"two rebound to one combo",
         PropertyValue(Dict{{"grid", "control+option+5"}, {"rows", "control+option+5"}}),
         {}},
        {"not acceptable", PropertyValue(Dict{{"grid", "shift+0"}}), {}},
        {"types a character", PropertyValue(Dict{{"grid", "option+0"}}), {}},
        {"not a text", PropertyValue(Dict{{"grid", 5}}), {}},
        {"unparsable", PropertyValue(Dict{{"grid", "control+option+G"}}), {}},
        {"outside the key table", PropertyValue(Dict{{"grid", "control+76"}}), {}},
        {"function key alone", PropertyValue(Dict{{"pause", "105"}}), {{"pause", "F13"}}},
        // columns and rows clash first and return to their defaults; columns' default then
        // clashes with grid, which returns to its own in a second round.
        {"clashes over two rounds",
         PropertyValue(Dict{
             {"grid", "control+option+19"}, {"columns", "control+option+12"}, {"rows", "control+option+12"}}),
         {}},
    };
    for (const auto& c : cases) {
        auto bindings = ShortcutBindings::fromStored(c.stored);
        PropertyDictionary expectedStored;
        for (const auto& [action, combo] : bindings.all()) {
            auto changed = c.changed.find(std::string(action.storageKey()));
            if (changed == c.changed.end()) {
                EXPECT_EQ(combo, ShortcutBindings::defaults()[action])
                    << c.name << ": " << action.storageKey();
                EXPECT_TRUE(bindings.isDefault(action)) << c.name;
            } else {
                EXPECT_EQ(combo.display(), changed->second) << c.name << ": " << action.storageKey();
                EXPECT_FALSE(bindings.isDefault(action)) << c.name;
                // Builds the expected stored form from the changed members only, since members at
                // their default are left out.
                expectedStored.emplace(changed->first, combo.storedValue());
            }
        }
        EXPECT_EQ(bindings.stored(), expectedStored) << c.name;
        // Reading the stored form back must give the same bindings.
        EXPECT_EQ(ShortcutBindings::fromStored(PropertyValue(bindings.stored())), bindings) << c.name;
    }
}

TEST(ShortcutBindingsStored, StoredFormOfOneReboundMember) {
    auto bindings =
        ShortcutBindings::fromStored(PropertyValue(PropertyDictionary{{"grid", "control+option+5"}}));
    EXPECT_EQ(bindings.stored(), (PropertyDictionary{{"grid", "control+option+5"}}));
    EXPECT_TRUE(ShortcutBindings::defaults().stored().empty());
}

TEST(ShortcutBindingsBind, SwapsWithTheFormerOwner) {
    auto bindings = ShortcutBindings::defaults();
    // 19 with control+option is columns' default, so grid and columns swap and both appear in the
    // stored form.
    bindings.bind({19, controlOption}, grid);
    EXPECT_EQ(bindings[grid].display(), "⌃⌥2");
    EXPECT_EQ(bindings[columns].display(), "⌃⌥1");
    EXPECT_EQ(bindings.stored(),
              (PropertyDictionary{{"grid", "control+option+19"}, {"columns", "control+option+18"}}));

    auto unchanged = bindings;
    // Binding an action to the combo it already holds changes nothing.
    unchanged.bind({19, controlOption}, grid);
    EXPECT_EQ(unchanged, bindings);

    // Code 5 is free, so rows takes it and no one takes rows' old combo. Grid and columns keep
    // their swap.
    bindings.bind({5, controlOption}, rows);
    EXPECT_EQ(bindings[rows].display(), "⌃⌥G");
    EXPECT_EQ(bindings[grid].display(), "⌃⌥2");
    EXPECT_EQ(bindings[columns].display(), "⌃⌥1");
    EXPECT_EQ(bindings.action({20, controlOption}), std::nullopt) << "rows' old combo is free now";
}

TEST(ShortcutBindingsBind, LookupByCombo) {
    const auto& defaults = ShortcutBindings::defaults();
    EXPECT_EQ(defaults.action({18, controlOption}), grid);
    EXPECT_EQ(defaults.action({35, controlOption}), ShortcutAction::togglePause());
    EXPECT_EQ(defaults.action({18, control}), std::nullopt);
}

// Whatever is bound in whatever order, no two actions share a combo and the stored form
// reads back to the same bindings.
TEST(ShortcutBindingsBind, RandomBindingsKeepCombosDistinctAndRoundTrip) {
    // A fixed seed makes the 2000 steps the same on every run.
    std::mt19937 random(20240611);
    std::vector<KeyCombo> pool;
    for (const auto& [action, combo] : ShortcutBindings::defaults().all()) {
        pool.push_back(combo);
    }
    // The pool mixes the defaults with extra combos, using both control+option and control+shift,
    // so binds land on both free and taken combos.
    for (int code : {0, 5, 12, 96}) {
        pool.push_back({code, controlOption});
        pool.push_back({code, control | shift});
    }
    auto bindings = ShortcutBindings::defaults();
    for (int step = 0; step < 2000; ++step) {
        const auto& combo = pool[random() % pool.size()];
        const auto& action = ShortcutAction::all()[random() % ShortcutAction::count];
        bindings.bind(combo, action);
        ASSERT_EQ(bindings[action], combo);
        for (const auto& [bound, boundCombo] : bindings.all()) {
            // Every action must look up from its own combo, which shows that no two actions share
            // one.
            ASSERT_EQ(bindings.action(boundCombo), bound) << "step " << step;
        }
        ASSERT_EQ(ShortcutBindings::fromStored(PropertyValue(bindings.stored())), bindings)
            << "step " << step;
    }
}

// The X11 defaults for the length of a test; the standard ones again afterwards.
class X11Defaults : public ::testing::Test {
protected:
    // The defaults are process-wide, so TearDown restores the standard ones or later tests would
    // see the X11 set.
    void SetUp() override { ShortcutBindings::useDefaults(ShortcutBindings::x11Defaults()); }
    void TearDown() override { ShortcutBindings::useDefaults(ShortcutBindings::standardDefaults()); }
};

TEST_F(X11Defaults, TheSameKeysWithSuperAdded) {
    const auto standard = ShortcutBindings::standardDefaults();
    const auto& defaults = ShortcutBindings::defaults();
    EXPECT_EQ(ShortcutBindings{}, defaults);
    std::unordered_set<KeyCombo> distinct;
    for (std::size_t index = 0; index < ShortcutAction::count; ++index) {
        // combos is indexed by action index, matching the order of standardDefaults.
        const KeyCombo combo = defaults.combos[index];
        EXPECT_EQ(combo.keyCode, standard[index].keyCode);
        EXPECT_EQ(combo.modifiers, controlOption | ShortcutModifiers::command);
        EXPECT_TRUE(combo.isAcceptable());
        EXPECT_FALSE(combo.typesCharacter());
        distinct.insert(combo);
    }
    EXPECT_EQ(distinct.size(), ShortcutAction::count);
    EXPECT_EQ(defaults[grid].display(), "⌃⌥⌘1");
    EXPECT_TRUE(defaults.stored().empty());
}

TEST_F(X11Defaults, StoredBindingsKeepTheirMeaning) {
    // Written while the standard combos were the defaults: grid rebound to ⌃⌥5, and columns and
    // rows swapped. Each stored member still means the same combo; only what was never stored
    // follows the new defaults.
    const PropertyValue stored(PropertyDictionary{
        {"grid", "control+option+23"}, {"columns", "control+option+20"}, {"rows", "control+option+19"}});
    // Stored members hold absolute combos, not offsets from the defaults, so they read the same
    // under the X11 defaults.
    const auto bindings = ShortcutBindings::fromStored(stored);
    EXPECT_EQ(bindings[grid], (KeyCombo{23, controlOption}));
    EXPECT_EQ(bindings[columns], (KeyCombo{20, controlOption}));
    EXPECT_EQ(bindings[rows], (KeyCombo{19, controlOption}));
    // Pause was never stored, so it takes index 10 of the X11 defaults.
    EXPECT_EQ(bindings[ShortcutAction::togglePause()], ShortcutBindings::x11Defaults()[10]);
    EXPECT_EQ(PropertyValue(bindings.stored()), stored);

    // What the program writes now leaves the new defaults out, so a later change of the
    // defaults reaches every action the user never rebound.
    ShortcutBindings rebound;
    // rebound starts from the X11 defaults, so only grid differs and only grid is stored.
    rebound.bind(KeyCombo{23, controlOption}, grid);
    EXPECT_EQ(rebound.stored(), (PropertyDictionary{{"grid", "control+option+23"}}));
}

} // namespace
} // namespace sashwright
