/*
 * Tests SettingsStore reading and writing SashwrightSettings through an in-memory preference
 * domain, and BorderColor's component normalisation and hex forms. Reading goes field by field:
 * any stored value of the wrong kind, out of range or not parsing gives that field's default, so
 * an empty domain reads as all defaults. Writing clamps the gap, stores border and appearance as
 * text, and removes the colour and the shortcuts when they equal their defaults. Further cases
 * cover forwarding of the paused mirror, layouts and excluded apps, and equality and hashing over
 * every field.
 */
#include "Platform/InMemoryPreferences.h"
#include "SashwrightStore/SettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace sashwright {
namespace {

// Shared non-finite inputs for the gap and colour tables.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

TEST(SettingsStoreTest, EmptyDomainReadsAsDefaults) {
    InMemoryPreferences domain;
    const auto settings = SettingsStore(domain).read();
    EXPECT_EQ(settings, SashwrightSettings::defaultValue());
    EXPECT_EQ(settings.gap, 8);
    EXPECT_EQ(settings.border, BorderStyle::none);
    EXPECT_EQ(settings.borderColor.hex(), "#B48A3A");
    EXPECT_EQ(settings.appearance, Appearance::system);
    // Tiling settings carry the gap as a double, so a gap of 8 gives 8.0.
    EXPECT_EQ(settings.tiling(), TilingSettings{8.0});
}

struct GapCase {
    const char* name;
    PropertyValue stored;
    int expected;
};

TEST(SettingsStoreTest, GapReading) {
    const GapCase cases[] = {
        {"integer", 12, 12},
        {"zero", 0, 0},
        {"upper bound", 40, 40},
        {"integer above range", 41, 8},
        {"negative integer", -1, 8},
        {"boolean true", true, 8},
        {"boolean false", false, 8},
        {"double rounds down", 12.49, 12},
        {"double rounds half away from zero", 12.5, 13},
        {"double rounds out of range", 40.5, 8},
        {"small negative double rounds to zero", -0.4, 0},
        {"negative half rounds away to -1", -0.5, 8},
        {"nan", nan, 8},
        {"infinity", infinity, 8},
        {"text with a space each side", " 12 ", 12},
        {"text with tabs", "\t12\t", 12},
        {"text 12.5", "12.5", 13},
        {"text 12.49", "12.49", 12},
        {"text -0.4", "-0.4", 0},
        {"text with exponent", "1e1", 10},
        {"text with leading newline", "\n12", 8},
        {"text with trailing newline", "12\n", 8},
        {"text with trailing garbage", "12px", 8},
        {"text with leading garbage", "x12", 8},
        {"text with a decimal comma", "12,5", 8},
        {"empty text", "", 8},
        {"blank text", "  ", 8},
        {"non-numeric text", "wide", 8},
        {"text nan", "nan", 8},
        {"text out of range", "41", 8},
        {"text with an embedded NUL",
         std::string("12\0"
                     "3",
                     4),
         8},
        {"array", PropertyArray{12}, 8},
        {"dictionary", PropertyDictionary{{"gap", 12}}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        // A fresh domain per case, so no earlier case's value can leak into the next one.
        domain.set(SettingsStore::gapKey, c.stored);
        EXPECT_EQ(SettingsStore(domain).read().gap, c.expected);
    }
}

struct TextFieldCase {
    const char* name;
    PropertyValue stored;
    BorderStyle border;
    Appearance appearance;
};

// The same value goes under both keys. Only exact lower-case texts match: "none" is a valid border
// but not an appearance, and "Active" matches neither.
TEST(SettingsStoreTest, BorderAndAppearanceMatchTheirTextsExactly) {
    const TextFieldCase cases[] = {
        {"first case", "none", BorderStyle::none, Appearance::system},
        {"capitalised", "Active", BorderStyle::none, Appearance::system},
        {"number", 1, BorderStyle::none, Appearance::system},
        {"boolean", true, BorderStyle::none, Appearance::system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        domain.set(SettingsStore::borderKey, c.stored);
        domain.set(SettingsStore::appearanceKey, c.stored);
        const auto settings = SettingsStore(domain).read();
        EXPECT_EQ(settings.border, c.border);
        EXPECT_EQ(settings.appearance, c.appearance);
    }

    InMemoryPreferences domain;
    domain.set(SettingsStore::borderKey, "active");
    domain.set(SettingsStore::appearanceKey, "dark");
    EXPECT_EQ(SettingsStore(domain).read().border, BorderStyle::active);
    EXPECT_EQ(SettingsStore(domain).read().appearance, Appearance::dark);
    domain.set(SettingsStore::appearanceKey, "light");
    EXPECT_EQ(SettingsStore(domain).read().appearance, Appearance::light);
    // Unlike the gap, these texts are not trimmed, so a leading space falls back to system.
    domain.set(SettingsStore::appearanceKey, " dark");
    EXPECT_EQ(SettingsStore(domain).read().appearance, Appearance::system);
}

struct StoredColorCase {
    const char* name;
    PropertyValue stored;
    const char* expectedHex;
};

// A colour is six hex digits in any case, with at most one leading #. The former default
// "#0A84FF", in any case and with its #, reads as the current default, while the same digits
// without # are kept. Numbers are read through their decimal digits, so 123456 gives #123456.
// Anything else gives the default.
TEST(SettingsStoreTest, BorderColorReading) {
    const StoredColorCase cases[] = {
        {"former default, upper case", "#0A84FF", "#B48A3A"},
        {"former default, mixed case", "#0a84Ff", "#B48A3A"},
        {"former digits without #", "0A84FF", "#0A84FF"},
        {"default digits, lower case, no #", "b48a3a", "#B48A3A"},
        {"default text", "#B48A3A", "#B48A3A"},
        {"another colour, lower case", "#12ab9f", "#12AB9F"},
        {"five digits", "#12345", "#B48A3A"},
        {"seven digits", "#1234567", "#B48A3A"},
        {"non-hexadecimal character", "#12345G", "#B48A3A"},
        {"two #", "##123456", "#B48A3A"},
        {"sign", "+12345", "#B48A3A"},
        {"blank around", " #123456", "#B48A3A"},
        {"empty", "", "#B48A3A"},
        {"number reads as its decimal digits", 123456, "#123456"},
        {"boolean", true, "#B48A3A"},
        {"array", PropertyArray{"#123456"}, "#B48A3A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        domain.set(SettingsStore::borderColorKey, c.stored);
        EXPECT_EQ(SettingsStore(domain).read().borderColor.hex(), c.expectedHex);
    }
}

struct ComponentCase {
    const char* name;
    double red, green, blue;
    double expectedRed, expectedGreen, expectedBlue;
};

// Components are clamped to 0..1, with NaN becoming 0, then rounded to the nearest 255th with
// halves going up. For example, 0.5 × 255 = 127.5 gives 128, 0.4 gives 0 and 0.6 gives 1.
TEST(BorderColorTest, ComponentsAreNormalised) {
    const ComponentCase cases[] = {
        {"out of range and not a number", 2, -1, nan, 1, 0, 0},
        {"infinities", infinity, -infinity, 0, 0, 0, 0},
        {"half rounds up", 0.5, 0, 0, 128 / 255.0, 0, 0},
        {"just below a 255th rounds down", 0.4 / 255, 0.6 / 255, 1, 0, 1 / 255.0, 1},
        {"exact 255ths stay", 180 / 255.0, 138 / 255.0, 58 / 255.0, 180 / 255.0, 138 / 255.0, 58 / 255.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BorderColor color(c.red, c.green, c.blue);
        EXPECT_EQ(color.red(), c.expectedRed);
        EXPECT_EQ(color.green(), c.expectedGreen);
        EXPECT_EQ(color.blue(), c.expectedBlue);
    }
    // 180, 138 and 58 are the bytes B4, 8A and 3A of the default's hex text.
    EXPECT_EQ(BorderColor(180 / 255.0, 138 / 255.0, 58 / 255.0), BorderColor::defaultValue());
}

TEST(BorderColorTest, HexFormsRoundTrip) {
    EXPECT_EQ(BorderColor::defaultValue().hex(), "#B48A3A");
    // 0.5 × 255 = 127.5 rounds up to 128, which is 80 in hex.
    EXPECT_EQ(BorderColor(1, 0, 0.5).hex(), "#FF0080");
    EXPECT_EQ(BorderColor(0, 0, 0).hex(), "#000000");

    auto color = BorderColor::fromHex("#0a0B0c");
    ASSERT_TRUE(color);
    EXPECT_EQ(color->red(), 10 / 255.0);
    EXPECT_EQ(color->green(), 11 / 255.0);
    EXPECT_EQ(color->blue(), 12 / 255.0);
    EXPECT_EQ(color->hex(), "#0A0B0C");
    EXPECT_EQ(BorderColor::fromHex("FFFFFF"), BorderColor(1, 1, 1));
    // A bare #, an embedded space, and a two-byte UTF-8 character in place of the last digit are
    // all rejected.
    EXPECT_EQ(BorderColor::fromHex("#"), std::nullopt);
    EXPECT_EQ(BorderColor::fromHex("#12 456"), std::nullopt);
    EXPECT_EQ(BorderColor::fromHex("#12345\xC3\xA9"), std::nullopt);

    // Every byte value survives the text form.
    for (int value = 0; value < 256; ++value) {
        const BorderColor gray(value / 255.0, value / 255.0, value / 255.0);
        EXPECT_EQ(BorderColor::fromHex(gray.hex()), gray);
    }
}

TEST(SettingsStoreTest, WriteClampsTheGapAndStoresTexts) {
    struct {
        int gap;
        std::int64_t stored;
    } gaps[] = {{55, 40}, {-3, 0}, {17, 17}};
    for (const auto& g : gaps) {
        InMemoryPreferences domain;
        auto settings = SashwrightSettings::defaultValue();
        settings.gap = g.gap;
        settings.border = BorderStyle::active;
        settings.appearance = Appearance::dark;
        SettingsStore(domain).write(settings);
        // The gap is stored as an integer, and the enum fields as their lower-case texts.
        EXPECT_EQ(domain.object("gap"), PropertyValue(g.stored));
        EXPECT_EQ(domain.object("border"), PropertyValue("active"));
        EXPECT_EQ(domain.object("appearance"), PropertyValue("dark"));
    }
}

TEST(SettingsStoreTest, WritingTheDefaultColourRemovesIt) {
    InMemoryPreferences domain;
    SettingsStore store(domain);
    auto settings = SashwrightSettings::defaultValue();
    settings.borderColor = BorderColor(0.1, 0.2, 0.3);
    store.write(settings);
    // 0.1 × 255 = 25.5 rounds to 26 (1A), 0.2 × 255 = 51 (33), and 0.3 × 255 = 76.5 rounds to 77
    // (4D).
    EXPECT_EQ(domain.object("borderColor"), PropertyValue("#1A334D"));
    EXPECT_EQ(store.read(), settings);

    settings.borderColor = BorderColor::defaultValue();
    store.write(settings);
    // Writing the default colour removes the key, and reading then falls back to the same default.
    EXPECT_EQ(domain.object("borderColor"), std::nullopt);
    EXPECT_EQ(store.read(), settings);
}

TEST(SettingsStoreTest, UpdateReadsChangesAndWrites) {
    InMemoryPreferences domain;
    domain.set("gap", " 20 ");
    domain.set("appearance", "light");
    SettingsStore store(domain);
    // update reads, lets the closure change the settings, then writes them all back. The trimmed "
    // 20 " is rewritten as the integer 20, and the untouched appearance is stored again.
    store.update([](SashwrightSettings& settings) {
        EXPECT_EQ(settings.gap, 20);
        settings.border = BorderStyle::active;
    });
    EXPECT_EQ(domain.object("gap"), PropertyValue(20));
    EXPECT_EQ(domain.object("border"), PropertyValue("active"));
    EXPECT_EQ(domain.object("appearance"), PropertyValue("light"));
}

TEST(SettingsStoreTest, PausedMirrorAndLayoutForwards) {
    InMemoryPreferences domain;
    SettingsStore store(domain);
    store.setPausedMirror(true);
    EXPECT_EQ(domain.object("paused"), PropertyValue(true));
    store.setPausedMirror(false);
    EXPECT_EQ(domain.object("paused"), PropertyValue(false));

    store.setLayout({Layout::rows, SideFraction::twoThirds}, DisplayID("A"));
    EXPECT_EQ(store.layout(DisplayID("A")), (LayoutPreference{Layout::rows, SideFraction::twoThirds}));
    // The excluded apps live in the same domain, so a separate ExcludedApps over it sees the
    // change.
    store.excludedApps().set("com.example.app", true);
    EXPECT_TRUE(ExcludedApps(domain).contains("com.example.app"));
}

TEST(SettingsStoreTest, DefaultShortcutsAreNotStored) {
    InMemoryPreferences domain;
    // Whatever was stored before is removed once the defaults are set.
    domain.set(SettingsStore::shortcutsKey, PropertyDictionary{{"anything", "control+option+18"}});
    SettingsStore store(domain);
    store.setShortcuts(ShortcutBindings::defaults());
    EXPECT_EQ(domain.object(SettingsStore::shortcutsKey), std::nullopt);
    EXPECT_EQ(store.shortcuts(), ShortcutBindings::defaults());
}

TEST(SettingsStoreTest, ChangedShortcutsAreStoredAndReadBack) {
    InMemoryPreferences domain;
    SettingsStore store(domain);
    auto bindings = ShortcutBindings::defaults();
    const auto [firstAction, firstCombo] = bindings.all().front();
    const auto [secondAction, secondCombo] = bindings.all().back();
    // Binding the last action's combo to the first action hands the first action's combo to the
    // last, so no combo is shared.
    bindings.bind(secondCombo, firstAction); // the two swap
    store.setShortcuts(bindings);
    EXPECT_EQ(domain.object(SettingsStore::shortcutsKey), PropertyValue(bindings.stored()));
    EXPECT_EQ(store.shortcuts(), bindings);
}

TEST(SashwrightSettingsTest, EqualityAndHashCoverEveryField) {
    const auto base = SashwrightSettings::defaultValue();
    auto gap = base;
    gap.gap = 9;
    auto border = base;
    border.border = BorderStyle::active;
    auto color = base;
    color.borderColor = BorderColor(0, 0, 0);
    auto appearance = base;
    appearance.appearance = Appearance::dark;
    // base appears twice, so five distinct settings mean each changed field affects both equality
    // and hash.
    std::unordered_set<SashwrightSettings> all{base, gap, border, color, appearance, base};
    EXPECT_EQ(all.size(), 5u);
}

} // namespace
} // namespace sashwright
