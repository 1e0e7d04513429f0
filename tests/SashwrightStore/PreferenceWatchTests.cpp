/*
 * Tests PreferenceWatch and StageManager. The watch runs on a VirtualRunLoop, where advance moves
 * virtual time and fires the timers that fall within it. On creation the watch reads its source
 * once and reports nothing. After start it reads again at each tick and calls its callback only
 * when the value read differs from the one it holds; the held value is updated before the callback
 * runs. The StageManager cases check which stored values count as on, that every read synchronises
 * the foreign domain, and that a watch over isOn follows the switch.
 */
#include "Platform/InMemoryForeignPreferences.h"
#include "Platform/InMemoryPreferences.h"
#include "Platforms/Simulated/VirtualRunLoop.h"
#include "SashwrightStore/PreferenceWatch.h"
#include "SashwrightStore/SettingsStore.h"
#include "SashwrightStore/StageManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace sashwright {
namespace {

// A watch over an integer the test changes at will, recording every report.
struct WatchFixture {
    VirtualRunLoop runLoop;
    int source = 0;
    int reads = 0;
    std::vector<int> reports;
    // Held through unique_ptr so a test can destroy the watch while its timer is still scheduled
    // on the run loop.
    std::unique_ptr<PreferenceWatch<int>> watch = std::make_unique<PreferenceWatch<int>>(
        runLoop,
        [this] {
            // Counts every call to the source, so tests can count ticks: one read at creation plus
            // one read per tick.
            ++reads;
            return source;
        },
        [this](const int& value) { reports.push_back(value); });
};

TEST(PreferenceWatchTest, CreationReadsOnceWithoutReporting) {
    WatchFixture f;
    EXPECT_EQ(f.reads, 1);
    EXPECT_EQ(f.watch->value(), 0);
    EXPECT_FALSE(f.watch->isStarted());
    EXPECT_EQ(f.runLoop.scheduledCount(), 0u);
    EXPECT_TRUE(f.reports.empty());
}

TEST(PreferenceWatchTest, ReportsOnlyChangesSeenAtATick) {
    WatchFixture f;
    f.watch->start(1.0);
    f.runLoop.advance(10);
    // 11 = the one read at creation plus ten ticks, one per unit of virtual time at an interval of
    // 1.0.
    EXPECT_EQ(f.reads, 11);
    EXPECT_TRUE(f.reports.empty()); // a source that never changes is never reported

    f.source = 5;
    // Half an interval after the last tick, no timer has fired, so the new value is not yet seen.
    f.runLoop.advance(0.5);
    EXPECT_TRUE(f.reports.empty()); // not before the tick
    f.runLoop.advance(0.5);
    EXPECT_EQ(f.reports, std::vector<int>{5});
    EXPECT_EQ(f.watch->value(), 5);

    // Changed and changed back between two ticks: nothing to report.
    f.source = 6;
    // The source is only read at ticks, so a 6 that is replaced by 5 before the next tick is never
    // observed.
    f.runLoop.advance(0.3);
    f.source = 5;
    f.runLoop.advance(0.7);
    EXPECT_EQ(f.reports, std::vector<int>{5});
}

TEST(PreferenceWatchTest, StartTwiceSchedulesOneTimer) {
    WatchFixture f;
    f.watch->start(1.0);
    f.watch->start(1.0);
    EXPECT_EQ(f.runLoop.scheduledCount(), 1u);
    f.runLoop.advance(3);
    // 4 = one read at creation plus three ticks; a second timer would have given 7.
    EXPECT_EQ(f.reads, 4);
}

TEST(PreferenceWatchTest, StopEndsTicksAndStartResumesFromTheHeldValue) {
    WatchFixture f;
    f.watch->start(1.0);
    f.source = 1;
    f.runLoop.advance(1);
    f.watch->stop();
    EXPECT_FALSE(f.watch->isStarted());
    f.source = 2;
    f.runLoop.advance(5);
    EXPECT_EQ(f.reports, std::vector<int>{1});

    // While stopped, the watch keeps the 1 it last saw and ignores the 2. The first tick after
    // restart therefore compares against 1.
    f.source = 1; // back to the value held when the watch stopped: no change
    f.watch->start(1.0);
    f.runLoop.advance(1);
    EXPECT_EQ(f.reports, std::vector<int>{1});
    f.source = 3;
    f.runLoop.advance(1);
    EXPECT_EQ(f.reports, (std::vector<int>{1, 3}));
}

TEST(PreferenceWatchTest, CheckOnDemandAndFromInsideTheCallback) {
    VirtualRunLoop runLoop;
    int source = 0;
    std::vector<int> reports;
    std::unique_ptr<PreferenceWatch<int>> watch;
    // Declared before construction so the callback can capture the pointer by reference and call
    // back into the watch.
    watch = std::make_unique<PreferenceWatch<int>>(
        runLoop, [&] { return source; },
        [&](const int& value) {
            EXPECT_EQ(watch->value(), value); // updated before the report
            reports.push_back(value);
            // A re-entrant check reads 4, which the watch already holds, so it must not report
            // again or recurse.
            watch->check(); // sees the new value: no second report
        });
    source = 4;
    watch->check();
    // The second explicit check also finds 4 already held.
    watch->check();
    EXPECT_EQ(reports, std::vector<int>{4});
}

TEST(PreferenceWatchTest, TicksAfterTheWatchIsGoneDoNothing) {
    WatchFixture f;
    f.watch->start(1.0);
    f.watch.reset();
    f.source = 9;
    f.runLoop.advance(5);
    // Reads stays at 1, so the timer left scheduled must not call into the destroyed watch or its
    // source.
    EXPECT_EQ(f.reads, 1);
    EXPECT_TRUE(f.reports.empty());
}

TEST(PreferenceWatchTest, SettingsThatNormaliseAlikeAreNoChange) {
    VirtualRunLoop runLoop;
    InMemoryPreferences domain;
    SettingsStore store(domain);
    domain.set("gap", 8);
    std::vector<SashwrightSettings> reports;
    PreferenceWatch<SashwrightSettings> watch(
        runLoop, [&] { return store.read(); }, [&](const SashwrightSettings& s) { reports.push_back(s); });
    watch.start(1.0);

    // The text " 8 " reads as a gap of 8, and "#0a84ff" reads as the default colour. The settings
    // compare equal, so the watch reports nothing.
    domain.set("gap", " 8 ");
    domain.set("borderColor", "#0a84ff");
    runLoop.advance(1);
    EXPECT_TRUE(reports.empty());

    domain.set("gap", "12");
    runLoop.advance(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].gap, 12);
}

// The table shows that nonzero integers, true and the double 2.0 count as on. Zero, 0.5, NaN,
// false, text, arrays and an absent value count as off.
TEST(StageManagerTest, WhichStoredValuesMeanOn) {
    struct {
        const char* name;
        std::optional<PropertyValue> value;
        bool on;
    } cases[] = {
        {"number 1", PropertyValue(1), true},
        {"number -3", PropertyValue(-3), true},
        {"boolean true", PropertyValue(true), true},
        {"double 2.0", PropertyValue(2.0), true},
        {"number 0", PropertyValue(0), false},
        {"double 0.5", PropertyValue(0.5), false},
        {"not a number", PropertyValue(std::numeric_limits<double>::quiet_NaN()), false},
        {"boolean false", PropertyValue(false), false},
        {"text 1", PropertyValue("1"), false},
        {"array", PropertyValue(PropertyArray{1}), false},
        {"absent", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StageManager::isOn(c.value), c.on);
    }
}

TEST(StageManagerTest, ReadRefreshesTheForeignDomainEveryTime) {
    InMemoryForeignPreferences foreign;
    EXPECT_FALSE(StageManager::isOn(foreign));
    foreign.set(StageManager::domain, StageManager::key, 1);
    EXPECT_TRUE(StageManager::isOn(foreign));
    EXPECT_EQ(StageManager::read(foreign), PropertyValue(1));
    // Two isOn calls and one read make 3, so each call synchronises the domain once.
    EXPECT_EQ(foreign.synchronizeCount(StageManager::domain), 3);
}

TEST(StageManagerTest, WatchFollowsTheSwitch) {
    VirtualRunLoop runLoop;
    InMemoryForeignPreferences foreign;
    std::vector<bool> reports;
    PreferenceWatch<bool> watch(
        runLoop, [&] { return StageManager::isOn(foreign); }, [&](const bool& on) { reports.push_back(on); });
    watch.start(1.0);
    foreign.set(StageManager::domain, StageManager::key, true);
    runLoop.advance(1);
    // Replacing true with 1 still reads as on, so no report. Removing the key reads as off, which
    // gives the second report.
    foreign.set(StageManager::domain, StageManager::key, 1); // still on
    runLoop.advance(1);
    foreign.remove(StageManager::domain, StageManager::key);
    runLoop.advance(1);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace sashwright
