/*
 * Covers recording, conflict handling and confirmation of hot-key bindings in SettingsModel, using
 * the fixture's FakeRecorder to play the user typing. Each recording starts on the window that
 * setWindow supplies and reports true, then reports false when it ends. A captured combo is stored
 * at once if it is free. If the combo is taken, it becomes a PendingShortcut that waits for
 * confirmPending or cancelPending. Nothing reaches the preferences or onChange until a binding
 * actually changes. The last tests check that any other edit ends editing, and that a capture
 * arriving after the model is gone has no effect.
 */
#include "SettingsModelFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sashwright::testing {
namespace {

constexpr auto control = ShortcutModifiers::control;
constexpr auto option = ShortcutModifiers::option;
constexpr auto command = ShortcutModifiers::command;
constexpr auto controlOption = control | option;

const auto grid = ShortcutAction::chooseLayout(Layout::grid);
const auto columns = ShortcutAction::chooseLayout(Layout::columns);
const auto swapLeft = ShortcutAction::swap(Direction::left);

// These key codes with control and option are what the warnings below spell as ⌃⌥1, ⌃⌥2 and ⌃⌥K.
// The first two are Grid's and Columns' defaults.
const KeyCombo controlOption1{18, controlOption};
const KeyCombo controlOption2{19, controlOption};
const KeyCombo controlOptionK{40, controlOption};

using ShortcutEditingTest = SettingsModelTest;

TEST_F(ShortcutEditingTest, RecordingAnotherActionsComboProposesASwapThatConfirmingStores) {
    auto& model = make();

    model.toggleRecording(grid);
    EXPECT_EQ(model.recording(), grid);
    EXPECT_EQ(recordingReports, std::vector<bool>{true});
    // The recording listens on window 7, the window the fixture hands to setWindow.
    EXPECT_EQ(recorder.state().window, OwnWindowID{7});

    // The capture ends the recording first, which reports false. Since Columns owns ⌃⌥2, the combo
    // waits as a pending swap and the spoken warning is announced.
    recorder.capture(controlOption2);
    EXPECT_EQ(model.recording(), std::nullopt);
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false}));
    ASSERT_TRUE(model.pending());
    EXPECT_EQ(*model.pending(),
              (PendingShortcut{grid, controlOption2, ShortcutConflict::appAction(columns)}));
    EXPECT_EQ(model.pending()->warning(model.wording()), "⌃⌥2 is used by Columns.");
    EXPECT_EQ(model.pending()->confirmTitle(), "Swap");
    EXPECT_EQ(announcements, std::vector<std::string>{"control-option-2 is used by Columns."});
    // Nothing is stored until the user decides.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(defaults.object(SettingsStore::shortcutsKey));
    EXPECT_EQ(model.shortcuts(), ShortcutBindings::defaults());

    // Confirming a swap moves Grid's old combo to Columns, so the two actions trade bindings in a
    // single change.
    model.confirmPending();
    EXPECT_EQ(model.pending(), std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.shortcuts()[grid], controlOption2);
    EXPECT_EQ(model.shortcuts()[columns], controlOption1);
    EXPECT_EQ(model.shortcuts(), store().shortcuts());
    // Only the two bindings that now differ from the defaults are written, each as modifier names
    // joined with the raw key code.
    EXPECT_EQ(defaults.object(SettingsStore::shortcutsKey),
              PropertyValue(PropertyDictionary{{"grid", std::string("control+option+19")},
                                               {"columns", std::string("control+option+18")}}));
}

TEST_F(ShortcutEditingTest, AFreeComboIsStoredAtOnceAndACancelStoresNothing) {
    auto& model = make();

    model.toggleRecording(swapLeft);
    // A cancel ends the recording without storing or proposing anything. The free combo that
    // follows is stored straight away and announces nothing.
    recorder.capture(std::nullopt);
    EXPECT_EQ(model.recording(), std::nullopt);
    EXPECT_EQ(model.pending(), std::nullopt);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(defaults.writeCount(), 0);

    model.toggleRecording(swapLeft);
    recorder.capture(controlOptionK);
    EXPECT_EQ(model.pending(), std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.shortcuts()[swapLeft], controlOptionK);
    EXPECT_EQ(store().shortcuts()[swapLeft], controlOptionK);
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ShortcutEditingTest, ConflictsThatCannotBeConfirmedWaitForCancel) {
    systemShortcuts = {{"Spotlight", {49, command}}};
    // Refusal is simulated by making canRegister reject only ⌃⌥K. Spotlight's ⌘Space is listed as
    // a system shortcut.
    canRegister = [](const KeyCombo& combo) { return combo != controlOptionK; };
    struct Case {
        std::string name;
        KeyCombo combo;
        ShortcutConflict conflict;
        bool confirmable;
    };
    const Case cases[] = {
        {"system", {49, command}, ShortcutConflict::system("Spotlight"), true},
        {"refused", controlOptionK, ShortcutConflict::refused(), false},
        {"types a character", {0, option}, ShortcutConflict::typesCharacter(), false},
    };
    auto& model = make();
    auto gridCombo = controlOption1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.toggleRecording(grid);
        recorder.capture(c.combo);
        ASSERT_TRUE(model.pending());
        EXPECT_EQ(model.pending()->conflict, c.conflict);

        // confirmPending does nothing for a refused combo or one that types a character, so the
        // pending combo stays until it is cancelled. Only the system conflict is overridden, so
        // onChange runs exactly once across all three cases.
        model.confirmPending();
        EXPECT_EQ(model.pending().has_value(), !c.confirmable);
        if (c.confirmable) {
            gridCombo = c.combo;
        }
        EXPECT_EQ(model.shortcuts()[grid], gridCombo);
        model.cancelPending();
        EXPECT_EQ(model.pending(), std::nullopt);
    }
    EXPECT_EQ(changes, 1);
}

TEST(PendingShortcutTest, WarningsNameTheComboAndWhoUsesIt) {
    const auto wording = ShortcutWording::macOS();
    struct Case {
        ShortcutConflict conflict;
        KeyCombo combo;
        std::string warning;
        std::string spoken;
        std::optional<std::string> confirmTitle;
    };
    // Only a swap or a system conflict gets a confirm title. The other two conflicts can only be
    // cancelled. The shown warning uses key symbols, and the spoken one uses hyphenated words.
    const Case cases[] = {
        {ShortcutConflict::appAction(columns), controlOption2, "⌃⌥2 is used by Columns.",
         "control-option-2 is used by Columns.", "Swap"},
        {ShortcutConflict::system("Spotlight"),
         {49, command},
         "⌘Space is used by Spotlight.",
         "command-Space is used by Spotlight.",
         "Use Anyway"},
        {ShortcutConflict::refused(), controlOptionK, "macOS won’t allow ⌃⌥K.",
         "macOS won’t allow control-option-K.", std::nullopt},
        {ShortcutConflict::typesCharacter(),
         {0, option},
         "⌥A types a character. Add ⌃ or ⌘.",
         "option-A types a character. Add Control or Command.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const PendingShortcut pending{grid, c.combo, c.conflict};
        SCOPED_TRACE(c.warning);
        EXPECT_EQ(pending.warning(wording), c.warning);
        EXPECT_EQ(pending.spokenWarning(wording), c.spoken);
        EXPECT_EQ(pending.confirmTitle(), c.confirmTitle);
    }
    // The platform names itself in the refusal.
    const PendingShortcut refused{grid, controlOptionK, ShortcutConflict::refused()};
    // The second wording field is placed before the combo in a refusal, so the platform name comes
    // from the wording, not from the conflict.
    EXPECT_EQ(refused.warning({"X11", "X11 won’t allow "}), "X11 won’t allow ⌃⌥K.");
}

TEST_F(ShortcutEditingTest, TheRecorderFieldTogglesAndMovesBetweenActions) {
    auto& model = make();

    model.toggleRecording(grid);
    // Toggling the action that is already recording stops it.
    model.toggleRecording(grid);
    EXPECT_EQ(model.recording(), std::nullopt);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false}));

    recordingReports.clear();
    model.toggleRecording(grid);
    // Toggling a different action stops the running recording (reporting false) before starting
    // the new one.
    model.toggleRecording(columns);
    EXPECT_EQ(model.recording(), columns);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false, true}));

    // The capture belongs to the action now recording.
    recorder.capture(controlOptionK);
    EXPECT_EQ(model.shortcuts()[columns], controlOptionK);
    EXPECT_EQ(model.shortcuts()[grid], controlOption1);
}

TEST_F(ShortcutEditingTest, WithoutAWindowNothingIsRecorded) {
    // With no window there is nothing to listen on, so toggling never starts the recorder and
    // reports nothing.
    window.reset();
    auto& model = make();
    model.toggleRecording(grid);
    EXPECT_EQ(model.recording(), std::nullopt);
    EXPECT_TRUE(recordingReports.empty());
    EXPECT_EQ(recorder.state().starts, 0);
}

TEST_F(ShortcutEditingTest, EveryOtherEditEndsRecordingAndDropsThePendingCombo) {
    learn("com.example.mail", {640, 480}, "Mail");
    const std::vector<std::pair<std::string, std::function<void(SettingsModel&)>>> operations{
        {"switching to general", [](SettingsModel& m) { m.setTab(SettingsTab::general); }},
        {"reset", [](SettingsModel& m) { m.reset(swapLeft); }},
        {"clear", [](SettingsModel& m) { m.clear("com.example.mail"); }},
        {"update", [](SettingsModel& m) { m.update([](SashwrightSettings& s) { s.gap = 12; }); }},
        {"appearance", [](SettingsModel& m) { m.setAppearance(Appearance::dark); }},
        {"border", [](SettingsModel& m) { m.setBorderOn(true); }},
        {"colour",
         [](SettingsModel& m) {
             m.setColor({1, 0, 0, 1});
         }},
        {"opening the window again", [](SettingsModel& m) { m.endShortcutEditing(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        // Each operation gets a fresh model, but the fixture's report vectors carry over, so they
        // are cleared just before the operation runs.
        auto& model = make();
        model.setTab(SettingsTab::shortcuts);

        model.toggleRecording(grid);
        recordingReports.clear();
        operation(model);
        EXPECT_EQ(model.recording(), std::nullopt);
        EXPECT_FALSE(recorder.isRecording());
        // Each operation ends the running recording exactly once.
        EXPECT_EQ(recordingReports, std::vector<bool>{false});

        // The tab is set again because one of the operations switches to general.
        model.setTab(SettingsTab::shortcuts);
        model.toggleRecording(grid);
        recorder.capture(controlOption2);
        ASSERT_TRUE(model.pending());
        operation(model);
        EXPECT_EQ(model.pending(), std::nullopt);
    }
}

TEST_F(ShortcutEditingTest, ResetProposesTheDefaultLikeARecordedCombo) {
    auto& model = make();

    // Already at its default: nothing to do, nothing written.
    model.reset(grid);
    EXPECT_EQ(model.pending(), std::nullopt);
    EXPECT_EQ(defaults.writeCount(), 0);
    EXPECT_EQ(changes, 0);

    // Grid's default now belongs to Columns: the same swap question as recording it.
    model.toggleRecording(grid);
    recorder.capture(controlOption2);
    model.confirmPending();
    // After Grid and Columns have swapped, resetting Grid proposes its default ⌃⌥1. Columns now
    // holds it, so reset raises the same swap question that recording that combo would.
    model.reset(grid);
    ASSERT_TRUE(model.pending());
    EXPECT_EQ(*model.pending(),
              (PendingShortcut{grid, controlOption1, ShortcutConflict::appAction(columns)}));
    EXPECT_EQ(model.pending()->warning(model.wording()), "⌃⌥1 is used by Columns.");

    model.confirmPending();
    EXPECT_EQ(model.shortcuts(), ShortcutBindings::defaults());
    EXPECT_EQ(store().shortcuts(), ShortcutBindings::defaults());
    // Bindings back at their defaults leave nothing stored.
    EXPECT_FALSE(defaults.object(SettingsStore::shortcutsKey));
}

TEST_F(ShortcutEditingTest, ACaptureArrivingAfterTheModelIsGoneIsDropped) {
    make();
    model->toggleRecording(grid);
    auto held = recorder.heldCallback();
    ASSERT_TRUE(held);
    // This destroys the model through the fixture's unique_ptr while the fake still holds the
    // recording's callback.
    model.reset();
    recordingReports.clear();

    // The late capture reports nothing, calls onChange for nothing and writes no shortcuts, so the
    // callback must not reach the destroyed model.
    held(KeyCapture::combo(controlOptionK));
    EXPECT_TRUE(recordingReports.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(defaults.object(SettingsStore::shortcutsKey));
}

TEST_F(ShortcutEditingTest, RefusedActionsArePublishedOnlyWhenTheyChange) {
    auto& model = make();
    // The repeated set is silent. Clearing to empty is a change and publishes again, so two
    // properties are published.
    model.showRefused({grid});
    model.showRefused({grid});
    model.showRefused({});
    EXPECT_EQ(published, (std::vector<Property>{Property::refused, Property::refused}));
    EXPECT_TRUE(model.refused().empty());
}

} // namespace
} // namespace sashwright::testing
