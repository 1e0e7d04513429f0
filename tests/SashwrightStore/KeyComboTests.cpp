/*
 * Tests KeyCombo, a key code with a set of four modifiers. It covers parsing and producing the
 * stored text "modifier+…+code", the drawn and spoken wordings in the Mac and X11 styles, and the
 * rules for acceptability and for typing a character. It also covers menu equivalents, conversion
 * to and from modifier bit masks, and the rows of the KeyNames table that all of these draw on.
 */
#include "SashwrightStore/KeyCombo.h"
#include "SashwrightStore/KeyNames.h"
#include "SashwrightStore/ShortcutWording.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace sashwright {
namespace {

constexpr auto control = ShortcutModifiers::control;
constexpr auto option = ShortcutModifiers::option;
constexpr auto shift = ShortcutModifiers::shift;
constexpr auto command = ShortcutModifiers::command;
// No modifier bits set.
constexpr ShortcutModifiers none{};

// The cases show the parser's rules. Modifier names are the exact lower-case words, in any order,
// each at most once. The final part is a plain decimal key code from 0 to 127. Empty parts,
// spaces, hexadecimal, fractions and numbers too large for an integer are all rejected. "-0"
// parses as code 0, while "-1" fails only for being out of range.
TEST(KeyComboStoredValue, ParsesOnlyWellFormedTexts) {
    struct Case {
        std::string text;
        std::optional<KeyCombo> expected;
    };
    const Case cases[] = {
        {"control+option+18", KeyCombo{18, control | option}},
        {"option+control+18", KeyCombo{18, control | option}},
        {"command+shift+option+control+0", KeyCombo{0, control | option | shift | command}},
        {"18", KeyCombo{18, none}},
        {"-0", KeyCombo{0, none}},
        {"shift+127", KeyCombo{127, shift}},
        {"control+control+18", std::nullopt},
        {"Control+18", std::nullopt},
        {"ctrl+18", std::nullopt},
        {"control+", std::nullopt},
        {"+18", std::nullopt},
        {"control++18", std::nullopt},
        {"+", std::nullopt},
        {"control+128", std::nullopt},
        {"control+-1", std::nullopt},
        {"control+18.0", std::nullopt},
        {"control+ 18", std::nullopt},
        {"control+18 ", std::nullopt},
        {"control+0x12", std::nullopt},
        {"control+option", std::nullopt},
        {"-", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCombo::fromStoredValue(c.text), c.expected) << "text: \"" << c.text << "\"";
    }
}

// Covers every code 0–127 with all 16 subsets of the four modifier bits, 2048 round trips in all.
TEST(KeyComboStoredValue, ReadsBackEveryStoredForm) {
    for (int code = 0; code <= 127; ++code) {
        for (std::int64_t bits = 0; bits < 16; ++bits) {
            KeyCombo combo{code, ShortcutModifiers{bits}};
            EXPECT_EQ(KeyCombo::fromStoredValue(combo.storedValue()), combo) << combo.storedValue();
        }
    }
    // Whatever order a text uses, storedValue always writes control, option, shift, command, in
    // that order.
    EXPECT_EQ(KeyCombo::fromStoredValue("option+control+18")->storedValue(), "control+option+18");
}

// Every text form of one combo: the Mac's symbols, the names Linux desktops write (and
// speak), and the stored form, which is the same whichever wording the screen uses.
TEST(KeyComboText, DrawnSpokenAndStoredForms) {
    // display and spoken are the Mac wording, and x11 and x11Spoken are the X11 wording. stored
    // must come out the same under both.
    struct Case {
        KeyCombo combo;
        std::string display;
        std::string spoken;
        std::string x11;
        std::string x11Spoken;
        std::string stored;
    };
    // Codes that have no row in the key table, such as 76, fall back to "Key 76" in every wording.
    // The X11 wording can differ between its drawn and spoken forms, for example "Esc" versus
    // "Escape" and "Del" versus "Delete".
    const Case cases[] = {
        {{18, control | option},
         "⌃⌥1",
         "control-option-1",
         "Ctrl+Alt+1",
         "Control Alt 1",
         "control+option+18"},
        {{18, control | option | command},
         "⌃⌥⌘1",
         "control-option-command-1",
         "Ctrl+Alt+Super+1",
         "Control Alt Super 1",
         "control+option+command+18"},
        {{123, control | option | command},
         "⌃⌥⌘←",
         "control-option-command-Left Arrow",
         "Ctrl+Alt+Super+Left",
         "Control Alt Super Left",
         "control+option+command+123"},
        {{126, control | option},
         "⌃⌥↑",
         "control-option-Up Arrow",
         "Ctrl+Alt+Up",
         "Control Alt Up",
         "control+option+126"},
        {{6, control | option}, "⌃⌥Z", "control-option-Z", "Ctrl+Alt+Z", "Control Alt Z", "control+option+6"},
        {{49, shift | command},
         "⇧⌘Space",
         "shift-command-Space",
         "Shift+Super+Space",
         "Shift Super Space",
         "shift+command+49"},
        {{49, command}, "⌘Space", "command-Space", "Super+Space", "Super Space", "command+49"},
        {{53, option | shift | command},
         "⌥⇧⌘⎋",
         "option-shift-command-Escape",
         "Alt+Shift+Super+Esc",
         "Alt Shift Super Escape",
         "option+shift+command+53"},
        {{36, control | shift},
         "⌃⇧↩",
         "control-shift-Return",
         "Ctrl+Shift+Return",
         "Control Shift Return",
         "control+shift+36"},
        {{51, control}, "⌃⌫", "control-Delete", "Ctrl+Backspace", "Control Backspace", "control+51"},
        {{117, control}, "⌃⌦", "control-Forward Delete", "Ctrl+Del", "Control Delete", "control+117"},
        {{116, option}, "⌥⇞", "option-Page Up", "Alt+PgUp", "Alt Page Up", "option+116"},
        {{50, command}, "⌘`", "command-`", "Super+`", "Super `", "command+50"},
        {{105, none}, "F13", "F13", "F13", "F13", "105"},
        {{76, none}, "Key 76", "Key 76", "Key 76", "Key 76", "76"},
        {{76, control}, "⌃Key 76", "control-Key 76", "Ctrl+Key 76", "Control Key 76", "control+76"},
        {{0, control | option | shift | command},
         "⌃⌥⇧⌘A",
         "control-option-shift-command-A",
         "Ctrl+Alt+Shift+Super+A",
         "Control Alt Shift Super A",
         "control+option+shift+command+0"},
    };
    const auto mac = ShortcutWording::macOS();
    const auto x11 = ShortcutWording::x11();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.combo.display(), c.display);
        EXPECT_EQ(c.combo.spoken(), c.spoken);
        // The combo's own display() and spoken() must agree with the Mac wording object.
        EXPECT_EQ(mac.display(c.combo), c.display);
        EXPECT_EQ(mac.spoken(c.combo), c.spoken);
        EXPECT_EQ(x11.display(c.combo), c.x11);
        EXPECT_EQ(x11.spoken(c.combo), c.x11Spoken);
        EXPECT_EQ(c.combo.storedValue(), c.stored);
    }
}

// Taken together, the cases require a code that is in the key table, plus either a function key or
// at least one modifier other than shift alone.
TEST(KeyComboRules, Acceptable) {
    struct Case {
        KeyCombo combo;
        bool acceptable;
    };
    const Case cases[] = {
        {{76, control}, false},          // keypad Enter is not in the key table
        {{105, none}, true},             // F13 needs no modifier
        {{122, shift}, true},            // F1
        {{0, none}, false},              //
        {{0, shift}, false},             // shift alone is not enough
        {{0, shift | command}, true},    //
        {{0, option}, true},             //
        {{0, control}, true},            //
        {{128, command}, false},         //
        {{-1, control | option}, false}, //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.isAcceptable(), c.acceptable) << c.combo.storedValue();
    }
}

// A character is typed only by a typing key with option, optionally plus shift. Any control or
// command modifier, a function key, a non-typing key like Return, or a missing option makes it
// false.
TEST(KeyComboRules, TypesCharacter) {
    struct Case {
        KeyCombo combo;
        bool types;
    };
    const Case cases[] = {
        {{5, option}, true},            // option-G
        {{5, option | shift}, true},    // option-shift-G
        {{49, option}, true},           // option-Space
        {{5, control | option}, false}, //
        {{5, option | command}, false}, //
        {{96, option}, false},          // option-F5
        {{36, option}, false},          // Return does not type
        {{76, option}, false},          // not in the table
        {{5, shift}, false},            //
        {{5, none}, false},             //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.combo.typesCharacter(), c.types) << c.combo.storedValue();
    }
}

// Letters give a lower-case menu character even though they are drawn in upper case. A code
// missing from the table has no menu equivalent.
TEST(KeyComboRules, MenuEquivalent) {
    EXPECT_EQ(KeyCombo({0, command}).menuEquivalent(), "a");
    EXPECT_EQ(KeyCombo({0, command}).display(), "⌘A");
    EXPECT_EQ(KeyCombo({123, none}).menuEquivalent(), "\uF702");
    EXPECT_EQ(KeyCombo({36, none}).menuEquivalent(), "\r");
    EXPECT_EQ(KeyCombo({49, none}).menuEquivalent(), " ");
    EXPECT_EQ(KeyCombo({122, none}).menuEquivalent(), "\uF704"); // F1
    EXPECT_EQ(KeyCombo({90, none}).menuEquivalent(), "\uF717");  // F20
    EXPECT_EQ(KeyCombo({76, none}).menuEquivalent(), std::nullopt);
}

TEST(ShortcutModifiersTest, CarbonFlagsAndEventFlags) {
    // The flag values do not overlap, so ORing them adds up: 6144 + 768 = 6912, which is 0x1B00
    // for all four modifiers.
    EXPECT_EQ((control | option).carbonFlags(), 6144u);
    EXPECT_EQ((shift | command).carbonFlags(), 768u);
    EXPECT_EQ(none.carbonFlags(), 0u);
    EXPECT_EQ((control | option | shift | command).carbonFlags(), 0x1B00u);

    // Caps lock (0x10000), numeric pad (0x200000) and function (0x800000) are ignored.
    EXPECT_EQ(KeyCombo::fromEvent(18, 0x40000 | 0x80000 | 0x10000 | 0x200000 | 0x800000),
              (KeyCombo{18, control | option}));
    // fromEvent keeps only the four modifier bits and drops every other bit in the event mask.
    EXPECT_EQ(KeyCombo::fromEvent(0, 0x100000 | 0x20000), (KeyCombo{0, shift | command}));
    EXPECT_EQ(KeyCombo::fromEvent(53, 0), (KeyCombo{53, none}));
}

// The table holds 81 rows, all with codes from 0 to 127.
TEST(KeyComboKeyNames, TableRows) {
    const auto& table = KeyNames::table();
    EXPECT_EQ(table.size(), 81u);

    int characters = 0;
    int functionKeys = 0;
    std::set<std::string> menus;
    for (const auto& [code, key] : table) {
        EXPECT_GE(code, 0);
        EXPECT_LE(code, 127);
        menus.insert(key.menu);
        // Only typing keys without a spoken name are counted. Space types but has the name
        // "Space", so it is left out of the 47.
        characters += key.types && !key.name ? 1 : 0;
        functionKeys += key.isFunctionKey ? 1 : 0;
        EXPECT_FALSE(key.isFunctionKey && key.types) << code;
    }
    EXPECT_EQ(characters, 47);
    EXPECT_EQ(functionKeys, 20);
    // A set of 81 distinct menu characters proves that no two rows share one.
    EXPECT_EQ(menus.size(), 81u) << "every key has its own menu character";

    struct Row {
        int code;
        // Row fields in brace order: drawn symbol, menu character, function-key flag, types flag
        // and optional spoken name.
        KeyNames::Key key;
    };
    const Row rows[] = {
        {0, {"A", "a", false, true, std::nullopt}},
        {23, {"5", "5", false, true, std::nullopt}},
        {39, {"'", "'", false, true, std::nullopt}},
        {42, {"\\", "\\", false, true, std::nullopt}},
        {50, {"`", "`", false, true, std::nullopt}},
        {49, {"Space", " ", false, true, "Space"}},
        {51, {"⌫", "\b", false, false, "Delete"}},
        {53, {"⎋", "\x1B", false, false, "Escape"}},
        {117, {"⌦", "\uF728", false, false, "Forward Delete"}},
        {116, {"⇞", "\uF72C", false, false, "Page Up"}},
        {126, {"↑", "\uF700", false, false, "Up Arrow"}},
        {122, {"F1", "\uF704", true, false, std::nullopt}},
        {105, {"F13", "\uF710", true, false, std::nullopt}},
        {90, {"F20", "\uF717", true, false, std::nullopt}},
    };
    for (const auto& row : rows) {
        ASSERT_NE(KeyNames::key(row.code), nullptr) << row.code;
        EXPECT_EQ(*KeyNames::key(row.code), row.key) << row.code;
    }
    // These codes have no row, so key() returns nullptr. This is the same absence that produces
    // the "Key 76" fallback text.
    for (int missing : {10, 52, 65, 76, 114, 127}) {
        EXPECT_EQ(KeyNames::key(missing), nullptr) << missing;
    }
}

} // namespace
} // namespace sashwright
