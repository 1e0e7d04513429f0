/*
 * Tests how a layout choice is remembered for each display. The "displayLayouts" dictionary maps a
 * display id to an entry with "layout" and "sideFraction" texts, and the top-level "layout" and
 * "sideFraction" keys hold the most recent choice. Loading a display with no usable entry pins it
 * by writing the most recent choice (or the default) into the dictionary. Saving writes both the
 * display's entry and the top-level keys.
 */
#include "Platform/InMemoryPreferences.h"
#include "SashwrightStore/LayoutPreference.h"

#include <gtest/gtest.h>

namespace sashwright {
namespace {

// Builds one display entry in the stored form, with both fields as text.
PropertyDictionary entry(const char* layout, const char* sideFraction) {
    return {{"layout", layout}, {"sideFraction", sideFraction}};
}

TEST(LayoutPreferenceTest, EmptyDomainPinsTheDisplayToTheDefault) {
    InMemoryPreferences domain;
    EXPECT_EQ(LayoutPreference::load("A", domain), LayoutPreference::defaultValue());
    // Loading writes only the pinned entry, grid/half. It does not fill in the top-level keys, so
    // latest() still falls back to the default.
    EXPECT_EQ(domain.object("displayLayouts"),
              PropertyValue(PropertyDictionary{{"A", entry("grid", "half")}}));
    EXPECT_EQ(domain.object("layout"), std::nullopt);
    EXPECT_EQ(domain.object("sideFraction"), std::nullopt);

    // A well-formed entry is read without writing.
    const int writes = domain.writeCount();
    EXPECT_EQ(LayoutPreference::load("A", domain), LayoutPreference::defaultValue());
    EXPECT_EQ(domain.writeCount(), writes);
}

TEST(LayoutPreferenceTest, NewDisplaysArePinnedToTheMostRecentChoice) {
    InMemoryPreferences domain;
    LayoutPreference{Layout::columns, SideFraction::twoThirds}.save("A", domain);
    EXPECT_EQ(domain.object("layout"), PropertyValue("columns"));
    EXPECT_EQ(domain.object("sideFraction"), PropertyValue("twoThirds"));

    const LayoutPreference columns{Layout::columns, SideFraction::twoThirds};
    // Display B has never been saved, so it is pinned to the choice saved for A.
    EXPECT_EQ(LayoutPreference::load("B", domain), columns);

    LayoutPreference{Layout::rows, SideFraction::half}.save("A", domain);
    // After pinning, B keeps columns/twoThirds even though a newer choice was saved for A.
    EXPECT_EQ(LayoutPreference::load("B", domain), columns);
    EXPECT_EQ(LayoutPreference::load("A", domain), (LayoutPreference{Layout::rows, SideFraction::half}));
    EXPECT_EQ(LayoutPreference::latest(domain), (LayoutPreference{Layout::rows, SideFraction::half}));
    EXPECT_EQ(domain.dictionary("displayLayouts"),
              (PropertyDictionary{{"A", entry("rows", "half")}, {"B", entry("columns", "twoThirds")}}));
}

struct StoredEntryCase {
    const char* name;
    PropertyValue member;
    LayoutPreference expected;
    // When true, the member is expected to become latest.entry(); when false, the original member
    // stays untouched.
    bool replaced; // whether load rewrote the member with the most recent choice
};

// A field that is missing, or whose text is not an exact known name, falls back to the latest
// choice for that field only, and nothing is rewritten. A non-text value among the fields, or a
// member that is not a dictionary, makes the whole member invalid, and it is replaced by the
// latest choice.
TEST(LayoutPreferenceTest, StoredEntriesFallBackFieldByField) {
    // The most recent choice in every case: rows / threeFifths.
    const LayoutPreference latest{Layout::rows, SideFraction::threeFifths};
    const StoredEntryCase cases[] = {
        {"complete", entry("side", "twoThirds"), {Layout::side, SideFraction::twoThirds}, false},
        {"missing side fraction",
         PropertyDictionary{{"layout", "side"}},
         {Layout::side, SideFraction::threeFifths},
         false},
        {"unknown layout", entry("spiral", "half"), {Layout::rows, SideFraction::half}, false},
        {"capitalised layout", entry("Side", "half"), {Layout::rows, SideFraction::half}, false},
        {"empty dictionary", PropertyDictionary{}, latest, false},
        {"a number among the values", PropertyDictionary{{"layout", "side"}, {"sideFraction", 2}}, latest,
         true},
        {"not a dictionary", "side", latest, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        domain.set("layout", "rows");
        domain.set("sideFraction", "threeFifths");
        domain.set("displayLayouts", PropertyDictionary{{"A", c.member}, {"other", 5}});
        EXPECT_EQ(LayoutPreference::load("A", domain), c.expected);
        const auto displays = domain.dictionary("displayLayouts");
        ASSERT_TRUE(displays);
        EXPECT_EQ(displays->at("A"), c.replaced ? PropertyValue(latest.entry()) : c.member);
        EXPECT_EQ(displays->at("other"), PropertyValue(5)); // other members are left alone
    }
}

// Each field falls back to the default grid/half on its own. Text with the wrong case and numeric
// values are treated as absent.
TEST(LayoutPreferenceTest, LatestFallsBackToTheDefaultFieldByField) {
    struct {
        const char* name;
        std::optional<PropertyValue> layout;
        std::optional<PropertyValue> sideFraction;
        LayoutPreference expected;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, LayoutPreference::defaultValue()},
        {"capitalised layout", PropertyValue("Columns"), std::nullopt, LayoutPreference::defaultValue()},
        {"layout only", PropertyValue("side"), std::nullopt, {Layout::side, SideFraction::half}},
        {"side fraction only",
         std::nullopt,
         PropertyValue("twoThirds"),
         {Layout::grid, SideFraction::twoThirds}},
        {"numbers", PropertyValue(1), PropertyValue(2.5), LayoutPreference::defaultValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        if (c.layout) {
            domain.set("layout", *c.layout);
        }
        if (c.sideFraction) {
            domain.set("sideFraction", *c.sideFraction);
        }
        EXPECT_EQ(LayoutPreference::latest(domain), c.expected);
    }
}

TEST(LayoutPreferenceTest, SaveReplacesAMalformedDisplaysValue) {
    InMemoryPreferences domain;
    // A non-dictionary "displayLayouts" is discarded by save and replaced with a dictionary
    // holding only the new entry.
    domain.set("displayLayouts", "garbage");
    LayoutPreference{Layout::side, SideFraction::half}.save("A", domain);
    EXPECT_EQ(domain.object("displayLayouts"),
              PropertyValue(PropertyDictionary{{"A", entry("side", "half")}}));
}

} // namespace
} // namespace sashwright
