/*
 * Drives SettingsModel through the fixture's in-memory preferences and learned-sizes store for
 * everything outside shortcut editing. Each test builds the model with make(), acts on it, and
 * then checks three things: what the store holds, the order of properties published to the
 * observer, and how often onChange ran. Stored settings are read at construction. The
 * learned-minimum list is built only by reload() or clear(). The static helpers that format sizes
 * and look up application names are tested on their own.
 */
#include "SettingsModelFixture.h"

#include "TestWindowsProtocol/TestWindowsChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sashwright::testing {
namespace {

using GeneralSettingsTest = SettingsModelTest;

TEST_F(GeneralSettingsTest, StartsFromWhatIsStored) {
    defaults.set(SettingsStore::gapKey, std::int64_t{14});
    defaults.set(SettingsStore::appearanceKey, std::string("dark"));
    learn("com.example.mail", {640, 480}, "Mail");

    auto& model = make();
    EXPECT_EQ(model.settings().gap, 14);
    EXPECT_EQ(model.appearance(), Appearance::dark);
    EXPECT_EQ(model.shortcuts(), ShortcutBindings::defaults());
    EXPECT_EQ(model.tab(), SettingsTab::general);
    // Construction reads settings, appearance and shortcuts but not the learned sizes, so a model
    // that is never reloaded shows an empty list.
    EXPECT_TRUE(model.minimums().empty()) << "the list fills on the first reload";

    model.reload();
    ASSERT_EQ(model.minimums().size(), 1u);
    EXPECT_EQ(model.minimums()[0].name, "Mail");
}

TEST_F(GeneralSettingsTest, ChangesPublishWhatTheStoreKeeps) {
    auto& model = make();

    model.update([](SashwrightSettings& s) { s.gap = 99; });
    // The update asks for 99 but the store clamps it, and the model publishes the clamped 40
    // rather than what the closure wrote.
    EXPECT_EQ(model.settings().gap, 40) << "the store keeps gaps in range";
    EXPECT_EQ(defaults.integer(SettingsStore::gapKey), 40);

    model.setBorderOn(true);
    EXPECT_TRUE(model.borderOn());
    EXPECT_EQ(store().read().border, BorderStyle::active);

    model.setAppearance(Appearance::light);
    EXPECT_EQ(store().read().appearance, Appearance::light);

    model.setColor({1, 0.5, 0.25, 0.3});
    EXPECT_EQ(store().read().borderColor, BorderColor(1, 0.5, 0.25));
    // The stored colour keeps the exact channels and drops alpha. The colour read back is rounded
    // to 8 bits with opaque alpha: 0.5 × 255 = 127.5 becomes 128, and 0.25 × 255 = 63.75 becomes
    // 64.
    EXPECT_EQ(model.color(), (RGBA{1, 128.0 / 255, 64.0 / 255, 1}));

    EXPECT_EQ(changes, 4);
    // Each change ends editing (pending, always published) and then publishes the settings.
    const std::vector<Property> perChange{Property::pending, Property::settings};
    // Four setters give four pending/settings pairs, eight properties in all, in setter order.
    std::vector<Property> expected;
    for (int i = 0; i < 4; ++i) {
        expected.insert(expected.end(), perChange.begin(), perChange.end());
    }
    EXPECT_EQ(published, expected);
}

TEST_F(GeneralSettingsTest, AColourOutsideSRGBIsIgnored) {
    auto& model = make();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    model.setColor({nan, 0, 0, 1});
    model.setColor({0, std::numeric_limits<double>::infinity(), 0, 1});
    // No write reaches the preferences, so the colour reads back as the default border colour.
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.color(), (RGBA{180.0 / 255, 138.0 / 255, 58.0 / 255, 1}));
}

TEST_F(GeneralSettingsTest, ReloadPicksUpChangesMadeOutside) {
    auto& model = make();
    model.reload();
    published.clear();

    // Another program edits the domain and the learned sizes.
    defaults.set(SettingsStore::gapKey, std::int64_t{20});
    auto bindings = ShortcutBindings::defaults();
    bindings.bind({40, ShortcutModifiers::control | ShortcutModifiers::option}, ShortcutAction::makeMain());
    SettingsStore(defaults).setShortcuts(bindings);
    learn("com.example.notes", {500, 0}, "Notes");

    // reloadSettings re-reads the preferences only. Both settings and shortcuts changed outside
    // the model, so both are published, in that order.
    model.reloadSettings();
    EXPECT_EQ(model.settings().gap, 20);
    EXPECT_EQ(model.shortcuts(), bindings);
    EXPECT_EQ(published, (std::vector<Property>{Property::settings, Property::shortcuts}));
    EXPECT_TRUE(model.minimums().empty()) << "only reload rebuilds the list";

    published.clear();
    model.reload();
    // A full reload publishes settings or shortcuts only if they differ from what the model holds.
    // Here only the rebuilt list is announced.
    EXPECT_EQ(published, std::vector<Property>{Property::minimums}) << "unchanged settings stay quiet";
    ASSERT_EQ(model.minimums().size(), 1u);
    EXPECT_EQ(model.minimums()[0].size, "500 wide");
    EXPECT_EQ(changes, 0) << "reading tells nobody";
}

TEST_F(GeneralSettingsTest, TabChangesArePublishedOnce) {
    auto& model = make();
    // Setting the tab that is already current publishes nothing. A real change publishes the tab
    // first, then pending, because switching tabs also ends shortcut editing.
    model.setTab(SettingsTab::general);
    EXPECT_TRUE(published.empty());
    model.setTab(SettingsTab::shortcuts);
    EXPECT_EQ(model.tab(), SettingsTab::shortcuts);
    EXPECT_EQ(published, (std::vector<Property>{Property::tab, Property::pending}));
}

TEST(LearnedMinimumTest, SizeTexts) {
    struct Case {
        Size size;
        std::string shown;
        std::string spoken;
    };
    // Each side rounds half up, and a side that rounds to zero is left out. If both sides round to
    // zero, both are shown: {0.4, 0} gives "0 × 0", but {0.6, 0.4} gives "1 wide". A huge side is
    // capped, so 1e300 prints as 1000000000000000.
    const Case cases[] = {
        {{640, 0}, "640 wide", "640 points wide"},
        {{0, 480}, "480 tall", "480 points tall"},
        {{640.4, 480.5}, "640 × 481", "640 by 481 points"},
        {{0.4, 0}, "0 × 0", "0 by 0 points"},
        {{0.6, 0.4}, "1 wide", "1 points wide"},
        {{0.4, 0.5}, "1 tall", "1 points tall"},
        {{1e300, 300}, "1000000000000000 × 300", "1000000000000000 by 300 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(LearnedMinimum::sizeText(c.size), c.shown);
        EXPECT_EQ(LearnedMinimum::spokenSizeText(c.size), c.spoken);
    }
}

TEST_F(GeneralSettingsTest, LearnedSizesAreNamedSortedAndToldApart) {
    // Names come from the running application first, so "Runner" replaces the learned "Old Runner
    // Name". Next comes the installed name without ".app", then the learned name. An empty or
    // missing name falls back to the bundle ID.
    workspace.running = {
        {.pid = 10, .bundleIdentifier = "com.example.runner", .localizedName = "Runner"},
    };
    workspace.installed = {{"com.example.installer", "Installer.app"}};
    learn("com.example.runner", {300, 200}, "Old Runner Name");
    learn("com.example.installer", {300, 200});
    learn("com.a.mail", {800, 600}, "Mail");
    learn("com.b.MAIL", {0, 420}, "mail");
    learn("com.example.app10", {400, 300}, "App 10");
    learn("com.example.app9", {400, 300}, "App 9");
    learn("com.example.unnamed", {400, 300});
    learn("com.example.blank", {400, 300}, "");
    learn(std::string(TestWindowsChannel::bundleID), {320, 240}, "Whatever");

    auto& model = make();
    model.reload();

    struct Row {
        std::string bundleID;
        std::string name;
        std::optional<std::string> detail;
    };
    // Sorting ignores case and compares digits as numbers, so "App 9" comes before "App 10". The
    // test-windows bundle always shows its fixed name. "Mail" and "mail" match ignoring case, so
    // each gets its bundle ID as a detail to tell them apart.
    const std::vector<Row> expected{
        {"com.example.app9", "App 9", std::nullopt},
        {"com.example.app10", "App 10", std::nullopt},
        {"com.example.blank", "com.example.blank", std::nullopt},
        {"com.example.unnamed", "com.example.unnamed", std::nullopt},
        {"com.example.installer", "Installer", std::nullopt},
        {"com.a.mail", "Mail", "com.a.mail"},
        {"com.b.MAIL", "mail", "com.b.MAIL"},
        {"com.example.runner", "Runner", std::nullopt},
        {std::string(TestWindowsChannel::bundleID), "Sashwright Test Windows", std::nullopt},
    };
    ASSERT_EQ(model.minimums().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].bundleID);
        EXPECT_EQ(model.minimums()[i].bundleID, expected[i].bundleID);
        EXPECT_EQ(model.minimums()[i].id(), expected[i].bundleID);
        EXPECT_EQ(model.minimums()[i].name, expected[i].name);
        EXPECT_EQ(model.minimums()[i].detail, expected[i].detail);
    }
    EXPECT_EQ(model.minimums()[5].spokenName(), "Mail, com.a.mail");
    EXPECT_EQ(model.minimums()[6].size, "420 tall");
    EXPECT_EQ(model.minimums()[6].spokenSize, "420 points tall");
    EXPECT_EQ(model.minimums()[7].spokenName(), "Runner");
}

TEST_F(GeneralSettingsTest, ClearForgetsTheEntryAndReloads) {
    learn("com.example.mail", {640, 480}, "Mail");
    learn("com.example.notes", {500, 400}, "Notes");
    auto& model = make();
    model.reload();
    published.clear();

    // Clearing removes the entry from the store and rebuilds the list. It publishes pending
    // (editing ends) and then minimums, and it never calls onChange, because the settings
    // themselves do not change.
    model.clear("com.example.mail");
    ASSERT_EQ(model.minimums().size(), 1u);
    EXPECT_EQ(model.minimums()[0].bundleID, "com.example.notes");
    EXPECT_FALSE(minimumStore.minimum("com.example.mail"));
    EXPECT_EQ(published, (std::vector<Property>{Property::pending, Property::minimums}));
    EXPECT_EQ(changes, 0);

    // Clearing what is already gone still shows the list as it is.
    model.clear("com.example.mail");
    EXPECT_EQ(model.minimums().size(), 1u);
}

TEST(SettingsModelAppNameTest, NamesComeFromTheRunningThenTheInstalledApplication) {
    FakeWorkspace workspace;
    workspace.running = {
        {.pid = 10, .bundleIdentifier = "com.example.quiet", .localizedName = ""},
        {.pid = 11, .bundleIdentifier = "com.example.twice", .localizedName = "First"},
        {.pid = 12, .bundleIdentifier = "com.example.twice", .localizedName = "Second"},
    };
    workspace.installed = {
        {"com.example.quiet", "Quiet.app"},
        {"com.example.plain", "Plain"},
        {"com.example.suffix", "My.app.app"},
        {std::string(TestWindowsChannel::bundleID), "Something Else"},
    };
    struct Case {
        std::string bundleID;
        std::optional<std::string> name;
    };
    // The test-windows bundle keeps its fixed name even though an installed entry exists. With two
    // running copies, the first one listed wins. An empty running name falls through to the
    // installed name. Only one trailing ".app" is removed, so "My.app.app" becomes "My.app". A
    // bundle found nowhere gives no name.
    const Case cases[] = {
        {std::string(TestWindowsChannel::bundleID), "Sashwright Test Windows"},
        {"com.example.twice", "First"},
        {"com.example.quiet", "Quiet"},
        {"com.example.plain", "Plain"},
        {"com.example.suffix", "My.app"},
        {"com.example.unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        EXPECT_EQ(SettingsModel::appName(c.bundleID, workspace), c.name);
    }
}

} // namespace
} // namespace sashwright::testing
