/*
 * Checks the in-memory preference stores. Typed reads convert or refuse each stored value, writes
 * replace and removes forget while both are counted, and the foreign store keeps values per domain
 * and counts synchronizations.
 */
#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sashwright {
namespace {

struct TypedReadCase {
    const char* name;
    std::optional<PropertyValue> stored;
    std::optional<std::string> text;
    std::int64_t integer;
};

TEST(PreferencesTest, TypedReadsFollowTheStoredType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rules shown are: text reads back as is but is never parsed as a number, and numbers
    // format as text. Doubles become integers by truncating toward zero; they saturate at the
    // int64 maximum, and NaN becomes 0. Booleans, arrays and dictionaries give no text and integer
    // 0.
    const TypedReadCase cases[] = {
        {"absent", std::nullopt, std::nullopt, 0},
        {"text", PropertyValue("12"), "12", 0},
        {"integer", PropertyValue(42), "42", 42},
        {"negative integer", PropertyValue(-7), "-7", -7},
        {"whole double", PropertyValue(12.0), "12", 12},
        {"fraction", PropertyValue(12.75), "12.75", 12},
        {"negative fraction", PropertyValue(-2.5), "-2.5", -2},
        {"huge double", PropertyValue(1e300), "1e+300", std::numeric_limits<std::int64_t>::max()},
        {"nan", PropertyValue(nan), "nan", 0},
        {"true", PropertyValue(true), std::nullopt, 0},
        {"false", PropertyValue(false), std::nullopt, 0},
        {"array", PropertyValue(PropertyArray{1}), std::nullopt, 0},
        {"dictionary", PropertyValue(PropertyDictionary{{"a", 1}}), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        if (c.stored) {
            domain.set("key", *c.stored);
        }
        EXPECT_EQ(domain.string("key"), c.text);
        EXPECT_EQ(domain.integer("key"), c.integer);
    }
}

TEST(PreferencesTest, ArrayAndDictionaryReadOnlyTheirOwnType) {
    InMemoryPreferences domain;
    domain.set("list", PropertyArray{"a", 1});
    domain.set("map", PropertyDictionary{{"k", "v"}});
    // A text value naming another key is just text; array reads do not follow it.
    domain.set("text", "list");

    EXPECT_EQ(domain.array("list"), (PropertyArray{"a", 1}));
    EXPECT_EQ(domain.dictionary("map"), (PropertyDictionary{{"k", "v"}}));
    EXPECT_EQ(domain.array("map"), std::nullopt);
    EXPECT_EQ(domain.dictionary("list"), std::nullopt);
    EXPECT_EQ(domain.array("text"), std::nullopt);
    EXPECT_EQ(domain.array("absent"), std::nullopt);
    EXPECT_EQ(domain.dictionary("absent"), std::nullopt);
}

TEST(PreferencesTest, StoreReplacesAndRemoveForgets) {
    InMemoryPreferences domain;
    domain.set("key", 1);
    domain.set("key", "two");
    EXPECT_EQ(domain.object("key"), PropertyValue("two"));
    domain.remove("key");
    domain.remove("key");
    EXPECT_EQ(domain.object("key"), std::nullopt);
    // Each set and each remove is counted, including removing a key that is already gone: 2 + 2 =
    // 4.
    EXPECT_EQ(domain.writeCount(), 4);
}

TEST(ForeignPreferencesTest, ReadsPerDomainAndCountsRefreshes) {
    InMemoryForeignPreferences foreign;
    EXPECT_EQ(foreign.copyValue("GloballyEnabled", "com.example.wm"), std::nullopt);

    foreign.set("com.example.wm", "GloballyEnabled", true);
    // Synchronizations are counted per domain, and a value set in one domain is not visible from
    // another.
    foreign.synchronize("com.example.wm");
    EXPECT_EQ(foreign.copyValue("GloballyEnabled", "com.example.wm"), PropertyValue(true));
    EXPECT_EQ(foreign.copyValue("GloballyEnabled", "com.example.other"), std::nullopt);
    EXPECT_EQ(foreign.synchronizeCount("com.example.wm"), 1);

    foreign.remove("com.example.wm", "GloballyEnabled");
    EXPECT_EQ(foreign.copyValue("GloballyEnabled", "com.example.wm"), std::nullopt);
}

} // namespace
} // namespace sashwright
