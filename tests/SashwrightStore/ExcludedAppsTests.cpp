/*
 * Tests the excluded-apps preference. It checks the built-in lists grouped by the version that
 * added them, and seeding that merges into the stored set only the lists not merged yet. It also
 * checks that the stored array is sorted, and how reads and writes treat non-text elements or a
 * value of the wrong type. The helpers turn the built-in lists into the sorted arrays that seeding
 * is expected to store.
 */
#include "Platform/InMemoryPreferences.h"
#include "SashwrightStore/ExcludedApps.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sashwright {
namespace {

// Sorting with std::string's byte order matches the code-point order the seeded array uses.
// Duplicates are kept, so callers must not join overlapping lists.
PropertyArray texts(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return PropertyArray(values.begin(), values.end());
}

std::vector<std::string> builtIn() {
    auto apps = ExcludedApps::defaultApps();
    return std::vector<std::string>(apps.begin(), apps.end());
}

// Versions are 1-based, so version 1 is element 0. With at(), a version of 0 or one past the list
// count throws instead of reading outside the list.
std::vector<std::string> addedIn(std::size_t version) {
    const auto& list = ExcludedApps::defaultAppsByVersion().at(version - 1);
    return std::vector<std::string>(list.begin(), list.end());
}

// Appends without sorting or removing duplicates; wrap the result in texts() to get the stored
// order.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ExcludedAppsTest, BuiltInListGrewByX11ClassesInVersionThree) {
    EXPECT_EQ(ExcludedApps::defaultsVersion, 3);
    ASSERT_EQ(ExcludedApps::defaultAppsByVersion().size(), 3u);
    EXPECT_EQ(addedIn(1).size(), 14u);
    EXPECT_EQ(addedIn(2), std::vector<std::string>{"com.wiheads.paste-direct"});
    // The total equals 14 + 1 plus the third list's size only if no entry appears in two versions'
    // lists.
    EXPECT_EQ(ExcludedApps::defaultApps().size(), 15u + addedIn(3).size());
    // WM_CLASS classes as the applications set them, case and all.
    for (const char* app : {"XClock", "Gnome-screenshot", "Gpick", "flameshot", "Xpad"}) {
        EXPECT_NE(std::find(addedIn(3).begin(), addedIn(3).end(), app), addedIn(3).end()) << app;
    }
}

// An empty optional means the key is never set in the domain. The expected value is compared only
// when seeding actually runs.
struct SeedCase {
    const char* name;
    std::optional<PropertyValue> version;
    std::optional<PropertyValue> stored;
    PropertyArray expected;
};

TEST(ExcludedAppsTest, SeedingMergesOnlyTheVersionsNotMergedYet) {
    auto everything = builtIn();
    auto everythingAndMine = everything;
    everythingAndMine.push_back("org.example.mine");
    // Worked case, version 1 with a reduced set: lists 2 and 3 are added and list 1 is not
    // re-added, giving the user's clock entry, the version-2 entry and the version-3 classes.
    // Version 0 merges every list into the user's entries. A negative, text or boolean version
    // counts as never seeded. 1.9 reads as version 1.
    const SeedCase cases[] = {
        {"empty domain", std::nullopt, std::nullopt, texts(everything)},
        {"version 1, set reduced by the user", PropertyValue(1),
         PropertyValue(PropertyArray{"com.apple.clock"}),
         texts(joined({"com.apple.clock", "com.wiheads.paste-direct"}, addedIn(3)))},
        // Users of the version-2 list gain the X11 classes only; what they removed stays out.
        {"version 2, set reduced by the user", PropertyValue(2), PropertyValue(PropertyArray{"org.example.mine"}),
         texts(joined({"org.example.mine"}, addedIn(3)))},
        {"version 2, empty set", PropertyValue(2), PropertyValue(PropertyArray{}), texts(addedIn(3))},
        {"version 3, empty set", PropertyValue(3), PropertyValue(PropertyArray{}), PropertyArray{}},
        {"version 3, nothing stored", PropertyValue(3), std::nullopt, PropertyArray{}},
        {"a later version", PropertyValue(7), PropertyValue(PropertyArray{"org.example.mine"}),
         PropertyArray{"org.example.mine"}},
        {"version 0 keeps the user's own entries", PropertyValue(0),
         PropertyValue(PropertyArray{"org.example.mine"}), texts(everythingAndMine)},
        {"negative version", PropertyValue(-4), std::nullopt, texts(everything)},
        {"version stored as text", PropertyValue("3"), std::nullopt, texts(everything)},
        {"version stored as boolean", PropertyValue(true), std::nullopt, texts(everything)},
        {"version stored as 1.9", PropertyValue(1.9), PropertyValue(PropertyArray{}),
         texts(joined({"com.wiheads.paste-direct"}, addedIn(3)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences domain;
        if (c.version) {
            domain.set(ExcludedApps::seededKey, *c.version);
        }
        if (c.stored) {
            domain.set(ExcludedApps::key, *c.stored);
        }
        // This uses the same integer read as the store, so any case at 3 or above (including 7)
        // only checks that nothing was written. Their expected arrays are not compared.
        const bool alreadySeeded = domain.integer(ExcludedApps::seededKey) >= 3;
        const int writes = domain.writeCount();
        ExcludedApps(domain).seedDefaults();
        if (alreadySeeded) {
            EXPECT_EQ(domain.writeCount(), writes);
            continue;
        }
        EXPECT_EQ(domain.object(ExcludedApps::key), PropertyValue(c.expected));
        // The marker is rewritten as exactly 3 whatever was there before, including 0, -4 and 1.9.
        EXPECT_EQ(domain.object(ExcludedApps::seededKey), PropertyValue(3));
    }
}

// In code-point order, capitals sort before lower case. So "Gnome-screenshot" comes first and
// "xpad" last, and 'S' (0x53) puts "com.apple.Stickies" before "com.apple.calculator" ('c', 0x63).
TEST(ExcludedAppsTest, SeededArrayIsSortedByCodePoint) {
    InMemoryPreferences domain;
    ExcludedApps(domain).seedDefaults();
    const auto stored = domain.array(ExcludedApps::key);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), ExcludedApps::defaultApps().size());
    EXPECT_EQ(stored->front(), PropertyValue("Gnome-screenshot"));
    EXPECT_EQ(stored->back(), PropertyValue("xpad"));
    const auto stickies = std::find(stored->begin(), stored->end(), PropertyValue("com.apple.Stickies"));
    const auto calculator = std::find(stored->begin(), stored->end(), PropertyValue("com.apple.calculator"));
    EXPECT_LT(stickies, calculator);
}

TEST(ExcludedAppsTest, RemovalAfterSeedingSticks) {
    InMemoryPreferences domain;
    ExcludedApps apps(domain);
    apps.seedDefaults();
    apps.set("com.apple.clock", false);
    // The second seeding sees the marker already at 3 and writes nothing, so the removed entry is
    // not restored.
    apps.seedDefaults();
    EXPECT_FALSE(apps.contains("com.apple.clock"));
    EXPECT_TRUE(apps.contains("com.apple.calculator"));
    EXPECT_FALSE(apps.contains("com.apple.Calculator")); // compared exactly
}

// The number 3 and the nested array are skipped, and the duplicate "b.app" collapses into one set
// member.
TEST(ExcludedAppsTest, NonTextElementsAreIgnoredAndDropped) {
    InMemoryPreferences domain;
    domain.set(ExcludedApps::key, PropertyArray{"b.app", 3, "a.app", "b.app", PropertyArray{"c.app"}});
    ExcludedApps apps(domain);
    EXPECT_EQ(apps.all(), (std::set<std::string>{"a.app", "b.app"}));

    const int writes = domain.writeCount();
    apps.set("a.app", true); // already present: unchanged, but rewritten
    EXPECT_EQ(domain.writeCount(), writes + 1);
    // The rewrite stores only the text members, sorted and without duplicates.
    EXPECT_EQ(domain.object(ExcludedApps::key), PropertyValue(PropertyArray{"a.app", "b.app"}));

    apps.set("a.app", false);
    EXPECT_EQ(domain.object(ExcludedApps::key), PropertyValue(PropertyArray{"b.app"}));
}

TEST(ExcludedAppsTest, ValueOfAnotherTypeReadsAsEmpty) {
    InMemoryPreferences domain;
    // A lone string is not read as a one-entry list; any non-array value gives an empty set.
    domain.set(ExcludedApps::key, "com.apple.clock");
    EXPECT_TRUE(ExcludedApps(domain).all().empty());
}

} // namespace
} // namespace sashwright
