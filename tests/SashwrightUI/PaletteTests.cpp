/*
 * Checks the colour value and the fixed palette. Hex text parses as a single number into three
 * channels and prints back as two upper-case digits per channel. Contrast is a luminance ratio
 * that comes out the same either way round. Each palette token has a unique name, a light and a
 * dark value picked by appearance, and a hash.
 */
#include "SashwrightUI/Palette.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace sashwright {
namespace {

// The text is one number, not three fields, so "#FF" fills only blue. Text that is empty, a bare
// "#", holds a non-hex digit, is doubly prefixed or is too long for the number comes back as the
// default Hex.
TEST(HexTest, ReadsItsTextAsOneHexadecimalNumber) {
    struct Case {
        const char* text;
        Hex expected;
    };
    const Case cases[] = {
        {"#8A6526", {138 / 255.0, 101 / 255.0, 38 / 255.0}},
        {"8a6526", {138 / 255.0, 101 / 255.0, 38 / 255.0}},
        {"#FF", {0, 0, 1}},
        {"#1FFFFFF", {1, 1, 1}},
        {"", {}},
        {"#", {}},
        {"#12345G", {}},
        {"##123456", {}},
        {"#10000000000000000", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.text), c.expected) << c.text;
    }
}

TEST(HexTest, DescribesEachChannelWithTwoUpperCaseDigits) {
    EXPECT_EQ(Hex("#8a6526").description(), "#8A6526");
    // 0.05 × 255 = 12.75, which rounds to 13 and prints as 0D.
    EXPECT_EQ(Hex(0.05, 0, 1).description(), "#0D00FF");
    // Printing and parsing again must give back every token's exact value in both appearances.
    for (const Palette::Token& token : Palette::all) {
        EXPECT_EQ(Hex(token.light.description()), token.light) << token.name;
        EXPECT_EQ(Hex(token.dark.description()), token.dark) << token.name;
    }
}

TEST(HexTest, ContrastIsTheLuminanceRatioEitherWayRound) {
    const Hex ink = Palette::ink.light;
    const Hex background = Palette::background.light;
    EXPECT_NEAR(ink.contrast(background), 13.0, 0.5);
    EXPECT_DOUBLE_EQ(ink.contrast(background), background.contrast(ink));
    EXPECT_DOUBLE_EQ(Hex("#000000").contrast(Hex("#FFFFFF")), 21.0);
    EXPECT_DOUBLE_EQ(Hex("#777777").contrast(Hex("#777777")), 1.0);
}

TEST(PaletteTest, EveryTokenHasItsOwnNameAndResolvesByAppearance) {
    std::unordered_set<std::string> names;
    for (const Palette::Token& token : Palette::all) {
        EXPECT_TRUE(names.insert(std::string(token.name)).second) << token.name;
        EXPECT_EQ(token.hex(false), token.light);
        EXPECT_EQ(token.hex(true), token.dark);
    }
    EXPECT_EQ(Palette::all.size(), 8u);
    EXPECT_EQ(Palette::all[5], Palette::brass);
    EXPECT_EQ(Palette::brass.hex(true).description(), "#D2AA5E");
    // B4, 8A and 3A are 180, 138 and 58, the default border colour that the general settings tests
    // expect from color().
    EXPECT_EQ(Palette::borderDefault.description(), "#B48A3A");
    EXPECT_NE(std::hash<Palette::Token>{}(Palette::ink), std::hash<Palette::Token>{}(Palette::onBrass));
}

} // namespace
} // namespace sashwright
