/*
 * Checks XSettings, a serial plus a map of named integer, text and colour values. parse() reads
 * the packed byte form and answers false for any malformed input. bytes(msb) writes that form in
 * either byte order. prefersDark() derives a dark-theme preference from two well-known settings.
 */
#include "Platform/XSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// Covers every value type, a negative integer and an empty string, so the round trip exercises
// each encoding.
XSettings sample() {
    XSettings settings;
    settings.serial = 7;
    settings.values["Net/ThemeName"] = std::string("Adwaita-dark");
    settings.values["Gtk/ApplicationPreferDarkTheme"] = std::int32_t{1};
    settings.values["Net/DoubleClickTime"] = std::int32_t{-400};
    settings.values["Gtk/Color"] = XSettings::Color{1, 2, 3, 4};
    settings.values["Net/Empty"] = std::string();
    return settings;
}

TEST(XSettingsTest, ReadsWhatAManagerPublishesInEitherByteOrder) {
    // One integer setting laid out by hand, least significant byte first.
    const std::vector<std::uint8_t> handMade = {
        0, 0, 0, 0,              // byte order, unused
        5, 0, 0, 0,              // serial
        1, 0, 0, 0,              // one setting
        0, 0, 9, 0,              // integer, unused, name length 9
        'N', 'e', 't', '/', 'T', 'h', 'e', 'm', 'e', 0, 0, 0, // name and padding
        3, 0, 0, 0,              // last change
        0xFE, 0xFF, 0xFF, 0xFF,  // -2
    };
    // Layout: a 12-byte header, then for each setting a type, a padding byte, a name length, the
    // name padded to 4, a last-change serial and the value.
    const auto read = XSettings::parse(handMade);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serial, 5u);
    EXPECT_EQ(read->integer("Net/Theme"), -2);
    // text() on an integer setting answers nullopt rather than converting.
    EXPECT_EQ(read->text("Net/Theme"), std::nullopt);

    for (bool msb : {false, true}) {
        const auto bytes = sample().bytes(msb);
        // Names and values are padded to 4-byte boundaries, so the whole buffer is always a
        // multiple of 4.
        EXPECT_EQ(bytes.size() % 4, 0u);
        EXPECT_EQ(XSettings::parse(bytes), sample()) << "most significant first: " << msb;
    }
}

TEST(XSettingsTest, AnythingMalformedIsUnreadable) {
    const auto whole = sample().bytes();
    // Every shortening cuts into a setting the header promises.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(XSettings::parse(std::span(whole).first(length))) << length << " bytes";
    }
    auto badOrder = whole;
    // Byte 0 is the byte-order marker. 'l' in that position must fail the whole parse.
    badOrder[0] = 'l';
    EXPECT_FALSE(XSettings::parse(badOrder));
    auto badType = whole;
    // Offset 12 is the first setting's type byte, just after the header. The format defines types
    // 0 to 2 only.
    badType[12] = 3;
    EXPECT_FALSE(XSettings::parse(badType));
    // A count far beyond the bytes that follow.
    auto manySettings = whole;
    // Bytes 8 to 11 hold the count. 0xFFFFFFFF reads the same in either byte order.
    manySettings[8] = manySettings[9] = manySettings[10] = manySettings[11] = 0xFF;
    EXPECT_FALSE(XSettings::parse(manySettings));
    // A text length near the top of the range must not wrap the bounds check.
    XSettings one;
    one.values["Net/ThemeName"] = std::string("x");
    auto hugeText = one.bytes();
    // 12 header bytes, plus 4 for type, padding and name length, plus 16 for "Net/ThemeName" (13
    // characters padded), plus 4 for the last-change serial, gives offset 36: the text value's
    // 4-byte length.
    const std::size_t lengthAt = 12 + 4 + 16 + 4;
    // A length of 0xFFFFFFFF added to the offset would wrap in 32-bit arithmetic and pass a naive
    // end check.
    hugeText[lengthAt] = hugeText[lengthAt + 1] = hugeText[lengthAt + 2] = hugeText[lengthAt + 3] = 0xFF;
    EXPECT_FALSE(XSettings::parse(hugeText));
}

TEST(XSettingsTest, DarkPreferenceFromThePreferFlagOrTheThemeName) {
    struct Case {
        std::optional<std::int32_t> preferDark;
        std::optional<std::string> theme;
        std::optional<bool> dark;
    };
    // With no flag, the theme name decides: a "-dark", "-Dark" or ":dark" ending is dark, while
    // "Darkness" and a bare "dark" are not. Flag 1 forces dark. Flag 0 still lets a dark theme
    // name win, and flag 0 with no theme answers false rather than nullopt.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "Adwaita", false},
        {std::nullopt, "Adwaita-dark", true},
        {std::nullopt, "Arc-Dark", true},
        {std::nullopt, "Adwaita:dark", true},
        {std::nullopt, "Darkness", false},
        {std::nullopt, "dark", false},
        {1, "Adwaita", true},
        {0, "Adwaita", false},
        {0, "Adwaita-dark", true},
        {0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        XSettings settings;
        if (c.preferDark) {
            // The int32 value is stored as the integer type.
            settings.values["Gtk/ApplicationPreferDarkTheme"] = *c.preferDark;
        }
        if (c.theme) {
            settings.values["Net/ThemeName"] = *c.theme;
        }
        EXPECT_EQ(settings.prefersDark(), c.dark) << c.theme.value_or("(no theme)") << " / "
                                                   << c.preferDark.value_or(-1);
    }
    // A setting of the wrong type counts as not published.
    XSettings wrongType;
    // An integer where text is expected is ignored, so nothing at all is decided.
    wrongType.values["Net/ThemeName"] = std::int32_t{1};
    EXPECT_EQ(wrongType.prefersDark(), std::nullopt);
}

} // namespace
} // namespace sashwright
