// The shortcuts tab: the recorder field's states, the warnings under a row with their keys,
// the refused-shortcut warning and the reset arrow, recorded with real key events.

#include "ViewsFixture.h"

#include "SashwrightStore/SystemShortcuts.h"
#include "SashwrightUI/Views/PrimaryButton.h"
#include "SashwrightUI/Views/SmallButton.h"

#include <QAction>

namespace sashwright::testing {
namespace {

// These three actions are shared by the tests: two layout choices that can conflict with each
// other, and a window swap.
const ShortcutAction grid = ShortcutAction::chooseLayout(Layout::grid);
const ShortcutAction columns = ShortcutAction::chooseLayout(Layout::columns);
const ShortcutAction swapLeft = ShortcutAction::swap(Direction::left);

// Adds to the settings fixture a way to open straight onto the shortcuts tab, and converts
// combinations to the strings the widgets show and speak.
class ShortcutsTabTest : public SettingsWindowTest {
protected:
    // Segment 1 is the shortcuts segment. The checks use EXPECT, not ASSERT, so a wrong tab is
    // reported while the caller still gets the controller back.
    SettingsWindowController& openShortcuts() {
        auto& opened = open();
        QTest::mouseClick(&view().sectionPicker().segment(1), Qt::LeftButton);
        EXPECT_EQ(model().tab(), SettingsTab::shortcuts);
        EXPECT_TRUE(shortcutsTab().isVisible());
        EXPECT_FALSE(general().isVisible());
        return opened;
    }

    // KeyCombo gives std::string, so both helpers convert to QString for comparison with widget
    // text.
    QString display(const KeyCombo& combo) { return QString::fromStdString(combo.display()); }
    QString spoken(const KeyCombo& combo) { return QString::fromStdString(combo.spoken()); }
};

TEST_F(ShortcutsTabTest, TheSectionsListEveryActionWithPauseAloneAtTheEnd) {
    openShortcuts();
    const auto& sections = shortcutsTab().sections();
    // Three sections: two titled, and a third without a title that holds the pause action.
    ASSERT_EQ(sections.size(), 3u);
    ASSERT_NE(sections[0]->title(), nullptr);
    EXPECT_EQ(sections[0]->title()->text(), "Layouts");
    ASSERT_NE(sections[1]->title(), nullptr);
    EXPECT_EQ(sections[1]->title()->text(), "Windows");
    EXPECT_EQ(sections[2]->title(), nullptr);
    // Every action's field must be named after its title plus " shortcut" and must show its
    // default combination.
    for (const auto& action : ShortcutAction::all()) {
        const auto& field = row(action).field();
        EXPECT_EQ(field.accessibleName(), QString::fromStdString(std::string(action.title())) + " shortcut");
        EXPECT_EQ(field.text(), display(ShortcutBindings::defaults()[action]));
    }
    EXPECT_TRUE(sections[2]->isAncestorOf(&row(ShortcutAction::togglePause())));
}

TEST_F(ShortcutsTabTest, ARecordingShowsPressKeysAndEscapeEndsIt) {
    openShortcuts();
    auto& field = row(swapLeft).field();
    const KeyCombo bound = ShortcutBindings::defaults()[swapLeft];
    EXPECT_EQ(field.state(), RecorderField::State::idle);
    EXPECT_EQ(field.toolTip(), "Click to record a new shortcut");
    EXPECT_EQ(field.accessibleDescription(), spoken(bound));

    QTest::mouseClick(&field, Qt::LeftButton);
    EXPECT_EQ(field.state(), RecorderField::State::recording);
    EXPECT_EQ(field.text(), "Press keys");
    EXPECT_EQ(field.toolTip(), "Press a key combination, or Esc to cancel");
    EXPECT_EQ(field.accessibleDescription(), "Recording; press a key combination, or Escape to cancel");
    // recordingReports is filled by the recording callback given in open(): true when a recording
    // starts, false when it ends.
    EXPECT_EQ(recordingReports, std::vector<bool>{true});

    // A plain letter cannot be a shortcut: it beeps and the recording goes on.
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_EQ(field.state(), RecorderField::State::recording);

    // Escape ends the recording without storing anything, so the store keeps the defaults and the
    // change counter stays at 0.
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(field.state(), RecorderField::State::idle);
    EXPECT_EQ(field.text(), display(bound));
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false}));
    EXPECT_EQ(store().shortcuts(), ShortcutBindings::defaults());
    EXPECT_EQ(changes, 0);
}

TEST_F(ShortcutsTabTest, AFreeCombinationIsStoredAtOnce) {
    openShortcuts();
    auto& field = row(grid).field();
    // canRegister is left at the fixture's default, which accepts every combination, so this one
    // hits no conflict.
    const KeyCombo free{5, ShortcutModifiers::control | ShortcutModifiers::option}; // G
    QTest::mouseClick(&field, Qt::LeftButton);
    type(free);
    // Storing happens as soon as the keys are typed, with no confirmation, and counts as exactly
    // one change.
    EXPECT_EQ(store().shortcuts()[grid], free);
    EXPECT_EQ(field.state(), RecorderField::State::idle);
    EXPECT_EQ(field.text(), display(free));
    EXPECT_FALSE(row(grid).warning().isVisible());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false}));
}

TEST_F(ShortcutsTabTest, AConflictWaitsUnderTheRowWithTheButtonsItAllows) {
    // The first fixed system shortcut gives a conflict with the system's own keys.
    const auto system = SystemShortcuts::fixed().front().combo;
    const KeyCombo typesCharacter{0, ShortcutModifiers::option}; // ⌥A
    const KeyCombo refusedCombo{5, ShortcutModifiers::control | ShortcutModifiers::option};
    // Only refusedCombo is rejected, and it is the same combination another test stores freely, so
    // the refusal comes from canRegister alone.
    canRegister = [refusedCombo](const KeyCombo& combo) { return combo != refusedCombo; };
    // confirmTitle is the expected confirm button title, or nullopt when the warning must offer
    // only a cancel button.
    struct Case {
        const char* what;
        KeyCombo combo;
        std::optional<QString> confirmTitle;
    };
    const std::vector<Case> cases = {
        {"another action's", ShortcutBindings::defaults()[columns], QString("Swap")},
        {"the system's", system, QString("Use Anyway")},
        {"one that types a character", typesCharacter, std::nullopt},
        {"one the system refuses", refusedCombo, std::nullopt},
    };
    openShortcuts();
    auto& shortcutRow = row(grid);
    // Every case reuses the Grid row, and Escape returns it to idle at the end of each case, so
    // the next case starts clean.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(&shortcutRow.field(), Qt::LeftButton);
        type(c.combo);
        // ASSERT inside the loop ends the whole test on failure, not just the current case.
        ASSERT_TRUE(model().pending());
        const auto& warning = shortcutRow.warning();
        EXPECT_EQ(shortcutRow.field().state(), RecorderField::State::proposed);
        EXPECT_EQ(shortcutRow.field().text(), display(c.combo));
        EXPECT_TRUE(warning.isVisible());
        // The shown text and the spoken name both come from the pending proposal, worded with the
        // model's wording.
        EXPECT_EQ(warning.message().text(),
                  QString::fromStdString(model().pending()->warning(model().wording())));
        EXPECT_EQ(warning.message().accessibleName(),
                  QString::fromStdString(model().pending()->spokenWarning(model().wording())));
        EXPECT_TRUE(warning.cancelButton().isVisible());
        EXPECT_EQ(warning.confirmButton().isVisible(), c.confirmTitle.has_value());
        if (c.confirmTitle) {
            EXPECT_EQ(warning.confirmButton().text(), *c.confirmTitle);
        }
        // Return confirms only what may be confirmed; Escape cancels.
        if (!c.confirmTitle) {
            // Without a confirm button, Return must leave the proposal pending instead of
            // accepting it.
            QTest::keyClick(&shortcutRow.field(), Qt::Key_Return);
            EXPECT_TRUE(model().pending());
        }
        QTest::keyClick(&shortcutRow.field(), Qt::Key_Escape);
        EXPECT_FALSE(model().pending());
        EXPECT_FALSE(warning.isVisible());
        EXPECT_EQ(shortcutRow.field().state(), RecorderField::State::idle);
        // After each case the store must still hold the defaults.
        EXPECT_EQ(store().shortcuts(), ShortcutBindings::defaults()) << "nothing is stored before a decision";
    }
    // None of the four cases may count as a change.
    EXPECT_EQ(changes, 0);
}

TEST_F(ShortcutsTabTest, ReturnConfirmsASwapWithAnotherAction) {
    openShortcuts();
    const auto defaults = ShortcutBindings::defaults();
    QTest::mouseClick(&row(grid).field(), Qt::LeftButton);
    // Typing Columns' default into Grid raises the conflict that offers Swap.
    type(defaults[columns]);
    ASSERT_TRUE(row(grid).warning().confirmButton().isVisible());
    // Return confirms the swap: each action gets the other's default, both fields redraw, and
    // exactly one change is counted.
    QTest::keyClick(&row(grid).field(), Qt::Key_Return);
    EXPECT_EQ(store().shortcuts()[grid], defaults[columns]);
    EXPECT_EQ(store().shortcuts()[columns], defaults[grid]);
    EXPECT_FALSE(row(grid).warning().isVisible());
    EXPECT_EQ(row(grid).field().text(), display(defaults[columns]));
    EXPECT_EQ(row(columns).field().text(), display(defaults[grid]));
    EXPECT_EQ(changes, 1);
}

TEST_F(ShortcutsTabTest, TheResetArrowProposesTheDefaultWithoutMovingTheField) {
    // Columns' default is bound to Grid before opening, so Grid no longer holds its default and
    // its reset arrow appears.
    auto swapped = ShortcutBindings::defaults();
    swapped.bind(ShortcutBindings::defaults()[columns], grid);
    store().setShortcuts(swapped);
    const KeyCombo gridDefault = ShortcutBindings::defaults()[grid];
    openShortcuts();
    auto& reset = row(grid).reset();
    EXPECT_TRUE(reset.isVisible());
    EXPECT_EQ(reset.accessibleName(), "Reset Grid to " + spoken(gridDefault));
    EXPECT_EQ(reset.toolTip(), "Reset to " + display(gridDefault));
    // Grid's field starts at the same x as Columns' field even while Grid's arrow is shown, so the
    // arrow takes no room from the field.
    const QRect fieldBefore = row(grid).field().geometry();
    EXPECT_EQ(row(columns).field().geometry().x(), fieldBefore.x());

    // Grid's default is now Columns': resetting finds the same conflict recording would.
    QTest::mouseClick(&reset, Qt::LeftButton);
    ASSERT_TRUE(row(grid).warning().isVisible());
    EXPECT_EQ(row(grid).warning().confirmButton().text(), "Swap");
    QTest::mouseClick(&row(grid).warning().confirmButton(), Qt::LeftButton);
    EXPECT_EQ(store().shortcuts(), ShortcutBindings::defaults());
    // Once Grid is back at its default, the arrow is both hidden and disabled.
    EXPECT_FALSE(reset.isVisible());
    EXPECT_FALSE(reset.isEnabled());
    // Hiding the arrow must not move Grid's field.
    EXPECT_EQ(row(grid).field().geometry(), fieldBefore);
}

TEST_F(ShortcutsTabTest, ARefusedShortcutIsShownWithoutButtons) {
    openShortcuts();
    // showRefused takes the actions whose shortcuts were refused, and only those rows show the
    // warning.
    model().showRefused({grid});
    const KeyCombo bound = ShortcutBindings::defaults()[grid];
    const auto& warning = row(grid).warning();
    ASSERT_TRUE(warning.isVisible());
    // The message uses the displayed combination, while its accessible name uses the spoken form.
    EXPECT_EQ(warning.message().text(), QString::fromUtf8("X11 won\u2019t allow ") + display(bound) + ".");
    EXPECT_EQ(warning.message().accessibleName(),
              QString::fromUtf8("X11 won\u2019t allow ") + spoken(bound) + ".");
    EXPECT_FALSE(warning.cancelButton().isVisible());
    EXPECT_FALSE(warning.confirmButton().isVisible());
    EXPECT_FALSE(row(columns).warning().isVisible());

    // An empty list clears every refused warning.
    model().showRefused({});
    EXPECT_FALSE(warning.isVisible());
}

TEST_F(ShortcutsTabTest, ChangingTabsEndsARecording) {
    openShortcuts();
    QTest::mouseClick(&row(grid).field(), Qt::LeftButton);
    ASSERT_TRUE(model().recording());
    // Segment 0 switches back to General, and changing tabs must end the recording and report
    // false.
    QTest::mouseClick(&view().sectionPicker().segment(0), Qt::LeftButton);
    EXPECT_EQ(model().tab(), SettingsTab::general);
    EXPECT_FALSE(model().recording());
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false}));
    EXPECT_TRUE(general().isVisible());
    EXPECT_FALSE(shortcutsTab().isVisible());
}

TEST_F(ShortcutsTabTest, WhileRecordingKeysReachOnlyTheRecorder) {
    openShortcuts();
    // A key the window itself answers, like the main menu's keys.
    const KeyCombo windowKey{7, ShortcutModifiers::control | ShortcutModifiers::option}; // X
    // The action is parented to the window's widget and deleted with it; WindowShortcut makes the
    // window answer the key while it has focus.
    auto* action = new QAction(&widget());
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));
    action->setShortcutContext(Qt::WindowShortcut);
    widget().addAction(action);
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    // type() sends the keys to the focused widget, or to the window when nothing has focus.
    type(windowKey);
    ASSERT_EQ(triggered, 1) << "the window's key works while nothing is recorded";

    QTest::mouseClick(&row(grid).field(), Qt::LeftButton);
    // Starting a recording reports true, which the assertion's message equates with the program
    // releasing its hot keys.
    ASSERT_EQ(recordingReports, std::vector<bool>{true}) << "the program's hot keys are released";
    type(windowKey);
    // While recording, the same keys must reach only the recorder: the action does not fire again,
    // and the combination is stored for Grid.
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(store().shortcuts()[grid], windowKey);
    EXPECT_EQ(recordingReports, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace sashwright::testing
