/*
 * Checks how ShortcutBindings::propose judges a key combo for an action, and how each resulting
 * ShortcutConflict is worded for each platform. A proposal is checked against the action's own
 * combo, the other bindings, combos that type a character, the system shortcut list and a callback
 * that asks the system. Every call here starts from the defaults, or a copy of them, and a list
 * from SystemShortcuts::merged with nothing stored, so the expected conflicts follow from the
 * default and fixed system shortcuts. The cases pin down which check wins when several apply.
 */
#include "SashwrightStore/ShortcutBindings.h"
#include "SashwrightStore/SystemShortcuts.h"

#include <gtest/gtest.h>

#include <string>

namespace sashwright {
namespace {

// Short names for the modifier flags. In the default bindings, key 18 with controlOption is Grid's
// own combo, as the first case shows.
constexpr auto control = ShortcutModifiers::control;
constexpr auto option = ShortcutModifiers::option;
constexpr auto shift = ShortcutModifiers::shift;
constexpr auto command = ShortcutModifiers::command;
constexpr auto controlOption = control | option;

// grid holds {18, controlOption} in the defaults, so proposing that combo for swapLeft runs into
// grid.
const auto grid = ShortcutAction::chooseLayout(Layout::grid);
const auto swapLeft = ShortcutAction::swap(Direction::left);

bool anything(const KeyCombo&) {
    return true;
}
bool nothing(const KeyCombo&) {
    return false;
}

// The callback accepts everything here, so only the bindings, the character rule and the system
// list can object.
TEST(ShortcutBindingsPropose, FirstMatchingRuleDecides) {
    const auto system = SystemShortcuts::merged(std::nullopt, ShortcutWording::macOS());
    struct Case {
        std::string name;
        KeyCombo combo;
        ShortcutAction action;
        ShortcutProposal expected;
    };
    // The cases follow the order of the checks. The action's own combo is unchanged, and another
    // action's combo names that action. Option or option-shift alone types a character. Command
    // with a key gives other apps unless the key passes, as F5 does. Entries in the system list
    // name their owner. Command with key 76 shows that a key outside the table still counts as
    // taken by other apps.
    const Case cases[] = {
        {"own combo", {18, controlOption}, grid, ShortcutProposal::unchanged()},
        {"another action's",
         {18, controlOption},
         swapLeft,
         ShortcutProposal::conflict(ShortcutConflict::appAction(grid))},
        {"option-G", {5, option}, grid, ShortcutProposal::conflict(ShortcutConflict::typesCharacter())},
        {"option-shift-Space",
         {49, option | shift},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::typesCharacter())},
        {"command-K",
         {40, command},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::system("other apps"))},
        {"shift-command-K",
         {40, shift | command},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::system("other apps"))},
        {"command with a key outside the table",
         {76, command},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::system("other apps"))},
        {"command-F5", {96, command}, grid, ShortcutProposal::apply()},
        {"control-option-G", {5, controlOption}, grid, ShortcutProposal::apply()},
        {"control-option-Space",
         {49, controlOption},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::system("Input Sources"))},
        {"command-Space",
         {49, command},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::system("Spotlight"))},
        {"command-Q, a fixed one",
         {12, command},
         grid,
         ShortcutProposal::conflict(ShortcutConflict::system("Quit"))},
        {"F11 alone", {103, {}}, grid, ShortcutProposal::conflict(ShortcutConflict::system("Show Desktop"))},
    };
    // propose is called on a const reference, so every case sees the same untouched defaults.
    const auto& defaults = ShortcutBindings::defaults();
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.propose(c.combo, c.action, system, anything), c.expected) << c.name;
    }
}

// Each expectation puts two objections against each other to show which one is reported.
TEST(ShortcutBindingsPropose, OrderOfTheChecks) {
    const auto system = SystemShortcuts::merged(std::nullopt, ShortcutWording::macOS());
    const auto& defaults = ShortcutBindings::defaults();
    const auto refused = ShortcutProposal::conflict(ShortcutConflict::refused());

    // The system is asked before its list is consulted.
    EXPECT_EQ(defaults.propose({49, command}, grid, system, nothing), refused);
    // A combo that every list allows is still refused when the callback says no.
    EXPECT_EQ(defaults.propose({5, controlOption}, grid, system, nothing), refused);
    // Another action's combo is reported as such even when the system refuses it too.
    EXPECT_EQ(defaults.propose({18, controlOption}, swapLeft, system, nothing),
              ShortcutProposal::conflict(ShortcutConflict::appAction(grid)));
    // Typing a character outranks another action holding the combo.
    auto bindings = defaults;
    // In a copy, option-G becomes both another action's combo and one that types a character. The
    // typesCharacter result shows the character check runs first.
    bindings.bind({5, option}, ShortcutAction::togglePause());
    EXPECT_EQ(bindings.propose({5, option}, grid, system, anything),
              ShortcutProposal::conflict(ShortcutConflict::typesCharacter()));
    // Nothing is changed by proposing; an absent callback refuses nothing.
    EXPECT_EQ(defaults.propose({5, controlOption}, grid, {}, {}), ShortcutProposal::apply());
    // A default-constructed ShortcutBindings equals defaults(). That includes the call above with
    // an empty system list and an empty callback, which still gives apply.
    EXPECT_EQ(defaults, ShortcutBindings{});
}

// Each case checks three texts for one conflict: the drawn warning with modifier symbols, the
// spoken warning in words, and the confirm title. Only appAction (Swap) and system (Use Anyway)
// conflicts have a confirm title.
TEST(ShortcutConflictTest, WarningTexts) {
    struct Case {
        ShortcutWording wording;
        ShortcutConflict conflict;
        KeyCombo combo;
        std::string warning;
        std::string spoken;
        std::optional<std::string> confirmTitle;
    };
    const auto mac = ShortcutWording::macOS();
    const auto x11 = ShortcutWording::x11();
    // Adds command to control-option. Under the X11 wording, command is written Super, giving
    // Ctrl+Alt+Super.
    const auto superSet = controlOption | command;
    const Case cases[] = {
        {mac,
         ShortcutConflict::appAction(ShortcutAction::chooseLayout(Layout::grid)),
         {18, controlOption},
         "⌃⌥1 is used by Grid.",
         "control-option-1 is used by Grid.",
         "Swap"},
        {mac,
         ShortcutConflict::appAction(ShortcutAction::togglePause()),
         {35, controlOption},
         "⌃⌥P is used by Pause tiling.",
         "control-option-P is used by Pause tiling.",
         "Swap"},
        {mac,
         ShortcutConflict::system("Input Sources"),
         {49, controlOption},
         "⌃⌥Space is used by Input Sources.",
         "control-option-Space is used by Input Sources.",
         "Use Anyway"},
        {mac,
         ShortcutConflict::refused(),
         {18, controlOption},
         "macOS won’t allow ⌃⌥1.",
         "macOS won’t allow control-option-1.",
         std::nullopt},
        {mac,
         ShortcutConflict::typesCharacter(),
         {5, option},
         "⌥G types a character. Add ⌃ or ⌘.",
         "option-G types a character. Add Control or Command.",
         std::nullopt},
        // The Linux desktop's wording: key names as its menus write them.
        {x11,
         ShortcutConflict::appAction(ShortcutAction::chooseLayout(Layout::grid)),
         {18, superSet},
         "Ctrl+Alt+Super+1 is used by Grid.",
         "Control Alt Super 1 is used by Grid.",
         "Swap"},
        {x11,
         ShortcutConflict::system("Spotlight"),
         {49, command},
         "Super+Space is used by Spotlight.",
         "Super Space is used by Spotlight.",
         "Use Anyway"},
        {x11,
         ShortcutConflict::refused(),
         {126, superSet},
         "X11 won’t allow Ctrl+Alt+Super+Up.",
         "X11 won’t allow Control Alt Super Up.",
         std::nullopt},
        {x11,
         ShortcutConflict::typesCharacter(),
         {5, option | shift},
         "Alt+Shift+G types a character. Add Ctrl or Super.",
         "Alt Shift G types a character. Add Control or Super.",
         std::nullopt},
    };
    // confirmTitle takes neither combo nor wording, so it depends on the kind of conflict alone.
    for (const auto& c : cases) {
        EXPECT_EQ(c.conflict.warning(c.combo, c.wording), c.warning);
        EXPECT_EQ(c.conflict.spokenWarning(c.combo, c.wording), c.spoken);
        EXPECT_EQ(c.conflict.confirmTitle(), c.confirmTitle) << c.warning;
    }
}

// ShortcutWording::of maps each PlatformTexts preset to the wording preset of the same platform.
TEST(ShortcutConflictTest, ThePlatformTextsChooseTheWording) {
    EXPECT_EQ(ShortcutWording::of(PlatformTexts::macOS()), ShortcutWording::macOS());
    EXPECT_EQ(ShortcutWording::of(PlatformTexts::x11()), ShortcutWording::x11());
}

} // namespace
} // namespace sashwright
