// The settings window as a whole: what screen readers find in it, its layering, and the
// reload each time it gets the focus.

#include "ViewsFixture.h"

#include "SashwrightUI/Drawing/Colors.h"

#include <QAccessible>

#include <functional>

namespace sashwright::testing {
namespace {

// The first shown element (depth first) with this name, and this role when one is given.
QAccessibleInterface* find(QAccessibleInterface* root, const QString& name,
                           std::optional<QAccessible::Role> role = std::nullopt, int depth = 0) {
    // The depth cap bounds the recursion, and a null root, such as a missing child, yields null.
    if (root == nullptr || depth > 40) {
        return nullptr;
    }
    // Elements marked invisible never match, so hidden controls read as absent; with no role
    // given, any role matches.
    if (root->text(QAccessible::Name) == name && !root->state().invisible &&
        (!role || root->role() == *role)) {
        return root;
    }
    // Children are searched in order and the first match anywhere below wins, so a duplicate name
    // deeper in an earlier child hides a later one.
    for (int index = 0; index < root->childCount(); ++index) {
        if (auto* found = find(root->child(index), name, role, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

TEST_F(SettingsWindowTest, ScreenReadersFindEveryControlByItsLabel) {
    // The size is learned before opening, so the window loads a clear button and a size row for
    // Mail.
    learn("com.example.mail", {640, 480}, "Mail");
    open();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&widget());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(QAccessible::Name), "Sashwright Settings");
    EXPECT_EQ(root->role(), QAccessible::Window);

    auto* section = find(root, "Section");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->role(), QAccessible::Grouping);
    auto* generalOption = find(section, "General");
    ASSERT_NE(generalOption, nullptr);
    EXPECT_EQ(generalOption->role(), QAccessible::RadioButton);
    EXPECT_TRUE(generalOption->state().checked);
    ASSERT_NE(find(section, "Shortcuts"), nullptr);
    EXPECT_FALSE(find(section, "Shortcuts")->state().checked);

    auto* heading = find(root, "Tiling");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);

    auto* gap = find(root, "Gap", QAccessible::Slider);
    ASSERT_NE(gap, nullptr);
    // With nothing stored, the gap slider is expected to read 8, and its description to speak that
    // value in points.
    EXPECT_EQ(gap->valueInterface()->currentValue().toInt(), 8);
    EXPECT_EQ(gap->text(QAccessible::Description), "8 points");

    auto* border = find(root, "Active-window border");
    ASSERT_NE(border, nullptr);
    EXPECT_FALSE(border->state().checked);

    // find skips invisible elements, so a null here means the reset control is hidden rather than
    // gone.
    EXPECT_EQ(find(root, "Reset border color to brass"), nullptr) << "hidden while the colour is brass";
    auto* well = find(root, "Border color", QAccessible::Button);
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(well->state().disabled) << "the colour row is off while the border is";

    ASSERT_NE(find(root, "Clear minimum size for Mail", QAccessible::Button), nullptr);
    ASSERT_NE(find(root, "640 by 480 points"), nullptr);

    // Only the model's tab changes, and the same root is searched again, so the shortcuts tab's
    // elements must be reachable from the window.
    model().setTab(SettingsTab::shortcuts);
    auto* grid = find(root, "Grid shortcut", QAccessible::Button);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Description),
              QString::fromStdString(
                  ShortcutBindings::defaults()[ShortcutAction::chooseLayout(Layout::grid)].spoken()));
}

TEST_F(SettingsWindowTest, LayersAboveTheBorderOnlyWhileTheProgramIsActive) {
    // The context carries no callbacks, and the controller is built directly instead of through
    // open(), so its window is not shown before the first layer().
    SettingsWindow::Context context{store(), minimumStore, {}, {}, {}};
    SettingsWindowController settings({shell, keyEvents, workspace, foreign}, std::move(context));
    // Each round expects levels that match whatever shell.isActive() reports at that moment: 4 and
    // 5 while active, 0 and 3 otherwise. The second round runs after the window has been ordered
    // front.
    for (int round = 0; round < 2; ++round) {
        settings.layer();
        const bool active = shell.isActive();
        EXPECT_EQ(settings.window().level(), active ? 4 : 0);
        EXPECT_EQ(shell.colorPanelLevel(), active ? 5 : 3);
        settings.window().makeKeyAndOrderFront();
        // The result of runUntil is not checked, so the next round tests whichever state
        // activation reached.
        runUntil([&] { return shell.isActive(); });
    }
}

TEST_F(SettingsWindowTest, GettingTheFocusReloadsWhatIsStored) {
    open();
    // The gap is changed and a size is learned after the window has loaded, so the slider still
    // shows the old 8 until something reloads it.
    store().update([](SashwrightSettings& settings) { settings.gap = 24; });
    learn("com.example.mail", {640, 480}, "Mail");
    EXPECT_EQ(general().gapSlider().storedGap(), 8);

    QWidget other;
    other.show();
    // Focus moves to another window and then back, because the reload is tied to the settings
    // window getting the focus.
    other.activateWindow();
    ASSERT_TRUE(runUntil([&] { return other.isActiveWindow(); }));
    controller->window().makeKeyAndOrderFront();
    ASSERT_TRUE(runUntil([&] { return widget().isActiveWindow(); }));
    // After refocusing, the stored gap of 24 and one clear button for the newly learned size must
    // both appear.
    EXPECT_EQ(general().gapSlider().storedGap(), 24);
    EXPECT_EQ(general().clearButtons().size(), 1);
}

TEST_F(SettingsWindowTest, TheSelectedSegmentIsBrassOnlyWhileTheWindowIsActive) {
    open();
    auto& general = view().sectionPicker().segment(0);
    // Samples four points in from the leading edge at half the segment's height, inside the
    // segment's fill.
    auto fill = [&] { return general.grab().toImage().pixelColor(4, general.height() / 2); };
    EXPECT_EQ(fill(), tokenColor(Palette::brass));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(runUntil([&] { return other.isActiveWindow(); }));
    EXPECT_EQ(fill(), tokenColor(Palette::surface)) << "the neutral fill of the light look";
}

TEST_F(SettingsWindowTest, TheWindowIsAsWideAsItsContentAndFollowsTheTabsHeight) {
    open();
    EXPECT_EQ(widget().windowTitle(), "Sashwright Settings");
    // The width is polled because the window may settle its size only after queued events run.
    ASSERT_TRUE(runUntil([&] { return widget().width() == SettingsView::width; }));
    const int generalHeight = widget().height();
    model().setTab(SettingsTab::shortcuts);
    // Switching tabs must change the window's height, and the width must stay fixed at the view's
    // width.
    ASSERT_TRUE(runUntil([&] { return widget().height() != generalHeight; }));
    EXPECT_EQ(widget().width(), SettingsView::width);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(widget().minimumSize(), widget().maximumSize()) << "not resizable";
}

} // namespace
} // namespace sashwright::testing
