#include "Platform/InMemoryPreferences.h"
#include "SashwrightStore/ExcludedApps.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sashwright {
namespace {

PropertyArray texts(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return PropertyArray(values.begin(), values.end());
}

std::vector<std::string> builtIn() {
    auto apps = ExcludedApps::defaultApps();
    return std::vector<std::string>(apps.begin(), apps.end());
}

TEST(ExcludedAppsTest, BuiltInListHasFifteenIdentifiers) {
    EXPECT_EQ(ExcludedApps::defaultApps().size(), 15u);
    EXPECT_EQ(ExcludedApps::defaultAppsByVersion().size(),
              static_cast<std::size_t>(ExcludedApps::defaultsVersion));
}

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
    const SeedCase cases[] = {
        {"empty domain", std::nullopt, std::nullopt, texts(everything)},
        {"version 1, set reduced by the user", PropertyValue(1),
         PropertyValue(PropertyArray{"com.apple.clock"}),
         texts({"com.apple.clock", "com.wiheads.paste-direct"})},
        {"version 2, empty set", PropertyValue(2), PropertyValue(PropertyArray{}), PropertyArray{}},
        {"version 2, nothing stored", PropertyValue(2), std::nullopt, PropertyArray{}},
        {"a later version", PropertyValue(7), PropertyValue(PropertyArray{"org.example.mine"}),
         PropertyArray{"org.example.mine"}},
        {"version 0 keeps the user's own entries", PropertyValue(0),
         PropertyValue(PropertyArray{"org.example.mine"}), texts(everythingAndMine)},
        {"negative version", PropertyValue(-4), std::nullopt, texts(everything)},
        {"version stored as text", PropertyValue("2"), std::nullopt, texts(everything)},
        {"version stored as boolean", PropertyValue(true), std::nullopt, texts(everything)},
        {"version stored as 1.9", PropertyValue(1.9), PropertyValue(PropertyArray{}),
         PropertyArray{"com.wiheads.paste-direct"}},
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
        const bool alreadySeeded = domain.integer(ExcludedApps::seededKey) >= 2;
        const int writes = domain.writeCount();
        ExcludedApps(domain).seedDefaults();
        if (alreadySeeded) {
            EXPECT_EQ(domain.writeCount(), writes);
            continue;
        }
        EXPECT_EQ(domain.object(ExcludedApps::key), PropertyValue(c.expected));
        EXPECT_EQ(domain.object(ExcludedApps::seededKey), PropertyValue(2));
    }
}

TEST(ExcludedAppsTest, SeededArrayIsSortedByCodePoint) {
    InMemoryPreferences domain;
    ExcludedApps(domain).seedDefaults();
    const auto stored = domain.array(ExcludedApps::key);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 15u);
    EXPECT_EQ(stored->front(), PropertyValue("com.apple.CaptiveNetworkAssistant"));
    EXPECT_EQ(stored->back(), PropertyValue("com.wiheads.paste-direct"));
    const auto stickies = std::find(stored->begin(), stored->end(), PropertyValue("com.apple.Stickies"));
    const auto calculator = std::find(stored->begin(), stored->end(), PropertyValue("com.apple.calculator"));
    EXPECT_LT(stickies, calculator);
}

TEST(ExcludedAppsTest, RemovalAfterSeedingSticks) {
    InMemoryPreferences domain;
    ExcludedApps apps(domain);
    apps.seedDefaults();
    apps.set("com.apple.clock", false);
    apps.seedDefaults();
    EXPECT_FALSE(apps.contains("com.apple.clock"));
    EXPECT_TRUE(apps.contains("com.apple.calculator"));
    EXPECT_FALSE(apps.contains("com.apple.Calculator")); // compared exactly
}

TEST(ExcludedAppsTest, NonTextElementsAreIgnoredAndDropped) {
    InMemoryPreferences domain;
    domain.set(ExcludedApps::key, PropertyArray{"b.app", 3, "a.app", "b.app", PropertyArray{"c.app"}});
    ExcludedApps apps(domain);
    EXPECT_EQ(apps.all(), (std::set<std::string>{"a.app", "b.app"}));

    const int writes = domain.writeCount();
    apps.set("a.app", true); // already present: unchanged, but rewritten
    EXPECT_EQ(domain.writeCount(), writes + 1);
    EXPECT_EQ(domain.object(ExcludedApps::key), PropertyValue(PropertyArray{"a.app", "b.app"}));

    apps.set("a.app", false);
    EXPECT_EQ(domain.object(ExcludedApps::key), PropertyValue(PropertyArray{"b.app"}));
}

TEST(ExcludedAppsTest, ValueOfAnotherTypeReadsAsEmpty) {
    InMemoryPreferences domain;
    domain.set(ExcludedApps::key, "com.apple.clock");
    EXPECT_TRUE(ExcludedApps(domain).all().empty());
}

} // namespace
} // namespace sashwright
