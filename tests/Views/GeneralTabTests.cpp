// The general tab: the gap slider's commit rules, the border switch and colour row, the
// appearance picker and the list of learned minimum sizes.

#include "ViewsFixture.h"

#include "SashwrightUI/Views/ColorWell.h"
#include "SashwrightUI/Views/SmallButton.h"
#include "SashwrightUI/Views/ToggleSwitch.h"

#include <QAccessible>
#include <QColorDialog>
#include <QScrollArea>

namespace sashwright::testing {
namespace {

// Maps a gap value to a point on the slider: the x of that value's position, vertically centred.
QPoint at(const GapSliderControl& slider, int value) {
    return {static_cast<int>(slider.positionOf(value)), slider.height() / 2};
}

TEST_F(SettingsWindowTest, ADragStoresTheGapOnceWhenTheKnobIsLetGo) {
    open();
    auto& gap = general().gapSlider();
    auto& slider = gap.slider();
    EXPECT_EQ(gap.shownText(), "8 pt");

    // Pressing at the current value starts a drag from gap 8 without storing anything.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(slider, 8));
    ASSERT_EQ(gap.dragged(), 8.0);
    for (int value : {11, 15, 20}) {
        QTest::mouseMove(&slider, at(slider, value));
        // The number follows the knob; nothing is stored yet.
        EXPECT_EQ(gap.shownText(), QString("%1 pt").arg(value));
        EXPECT_EQ(store().read().gap, 8);
    }
    EXPECT_EQ(changes, 0);
    // Release stores the last dragged value once: the store, the model and the change count all
    // move together, and the drag state clears.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(slider, 20));
    EXPECT_EQ(store().read().gap, 20);
    EXPECT_EQ(model().settings().gap, 20);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(gap.dragged());
    EXPECT_EQ(gap.shownText(), "20 pt");

    // A drag that ends where it started stores nothing.
    QTest::mousePress(&slider, Qt::LeftButton, {}, at(slider, 20));
    // Moving away and back before release leaves the value where it began, so no change is
    // counted.
    QTest::mouseMove(&slider, at(slider, 30));
    QTest::mouseMove(&slider, at(slider, 20));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at(slider, 20));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(slider.value(), 20);
}

TEST_F(SettingsWindowTest, KeysAndAssistiveTechnologyStoreTheGapAtOnce) {
    open();
    auto& slider = general().gapSlider().slider();
    slider.setFocus();

    // Outside a drag each key step commits at once: Right adds one to reach 9, and End jumps to
    // 40.
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(store().read().gap, 9);
    EXPECT_EQ(changes, 1);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(store().read().gap, 40);
    EXPECT_EQ(changes, 2);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    // A value set through the accessibility interface is stored at once too, and the description
    // reads the stored value in points.
    accessible->valueInterface()->setCurrentValue(12);
    EXPECT_EQ(store().read().gap, 12);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Gap");
    EXPECT_EQ(accessible->text(QAccessible::Description), "12 points");
    EXPECT_EQ(general().gapSlider().shownText(), "12 pt");
}

TEST_F(SettingsWindowTest, TheBorderSwitchEnablesTheColourRow) {
    open();
    auto& colorRow = general().colorRow();
    auto& borderSwitch = general().borderSwitch();
    EXPECT_FALSE(borderSwitch.isChecked());
    EXPECT_FALSE(colorRow.isEnabled());
    EXPECT_FALSE(general().colorWell().isEnabled());
    EXPECT_FALSE(colorRow.rowLabel().isEnabled()) << "the label is drawn in the secondary ink";

    // Clicking the switch stores the active border and enables the row and its well.
    QTest::mouseClick(&borderSwitch, Qt::LeftButton);
    EXPECT_EQ(store().read().border, BorderStyle::active);
    EXPECT_TRUE(colorRow.isEnabled());
    EXPECT_TRUE(general().colorWell().isEnabled());
    EXPECT_EQ(changes, 1);

    // Switched off from outside (another copy, a hand edit): the window follows.
    store().update([](SashwrightSettings& settings) { settings.border = BorderStyle::none; });
    // reloadSettings pulls the stored value back into the model, and the switch and row follow it.
    model().reloadSettings();
    EXPECT_FALSE(borderSwitch.isChecked());
    EXPECT_FALSE(colorRow.isEnabled());
}

TEST_F(SettingsWindowTest, TheResetArrowAppearsOnlyWhileTheColourDiffers) {
    // The border is turned on before opening so the colour row starts enabled, with the default
    // colour.
    store().update([](SashwrightSettings& settings) { settings.border = BorderStyle::active; });
    open();
    auto& reset = general().colorReset();
    // While the colour equals the default, the reset button is hidden, disabled and has no
    // accessible name.
    EXPECT_FALSE(reset.isVisible());
    EXPECT_FALSE(reset.isEnabled());
    EXPECT_TRUE(reset.accessibleName().isEmpty());
    // Recorded so the test can check the well stays put once the reset button appears.
    const QRect wellBefore = general().colorWell().geometry();

    general().openColorPanel();
    QColorDialog* panel = general().colorPanel();
    ASSERT_NE(panel, nullptr);
    // Accepting the dialog stores the chosen colour and updates the well, counting one change.
    panel->setCurrentColor(QColor("#336699"));
    panel->accept();
    EXPECT_EQ(store().read().borderColor.hex(), "#336699");
    EXPECT_EQ(general().colorWell().color(), QColor("#336699"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(reset.isVisible());
    EXPECT_TRUE(reset.isEnabled());
    EXPECT_EQ(reset.accessibleName(), "Reset border color to brass");
    EXPECT_EQ(reset.toolTip(), "Reset to brass");
    EXPECT_EQ(general().colorWell().geometry(), wellBefore) << "the well must not move";

    // Reset restores the default colour and hides the button again.
    QTest::mouseClick(&reset, Qt::LeftButton);
    EXPECT_EQ(store().read().borderColor, BorderColor::defaultValue());
    EXPECT_FALSE(reset.isVisible());
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsWindowTest, TheAppearancePickerStoresTheChoice) {
    open();
    auto& picker = general().appearancePicker();
    // Three segments, with Auto first and selected at start; segment 2 stores dark and segment 1
    // light, each click counting as a change.
    ASSERT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.segment(0).text(), "Auto");
    EXPECT_EQ(picker.selectedIndex(), 0);
    QTest::mouseClick(&picker.segment(2), Qt::LeftButton);
    EXPECT_EQ(store().read().appearance, Appearance::dark);
    QTest::mouseClick(&picker.segment(1), Qt::LeftButton);
    EXPECT_EQ(store().read().appearance, Appearance::light);
    EXPECT_EQ(changes, 2);
}

TEST_F(SettingsWindowTest, LearnedSizesListScrollsFromTheSeventhAndClearForgetsOne) {
    open();
    auto& card = general().minimumsSection().card();
    // True when the card holds a visible None yet label; hidden labels do not count.
    auto noneYet = [&] {
        for (auto* label : card.findChildren<QLabel*>()) {
            if (label->text() == "None yet" && label->isVisibleTo(&card)) {
                return true;
            }
        }
        return false;
    };
    // Returns the first scroll area visible inside the card, or null when the list is shown
    // without one.
    auto scrollArea = [&]() -> QScrollArea* {
        for (auto* area : card.findChildren<QScrollArea*>()) {
            if (area->isVisibleTo(&card)) {
                return area;
            }
        }
        return nullptr;
    };
    EXPECT_TRUE(noneYet());
    EXPECT_TRUE(general().clearButtons().isEmpty());

    for (int n = 1; n <= 6; ++n) {
        // Six apps with distinct sizes fill the list without needing a scroll area.
        learn("com.example.app" + std::to_string(n), {400.0 + n, 300}, "App " + std::to_string(n));
    }
    model().reload();
    EXPECT_FALSE(noneYet());
    EXPECT_EQ(general().clearButtons().size(), 6);
    EXPECT_EQ(scrollArea(), nullptr) << "six sizes show without scrolling";

    // The seventh entry puts the list inside a scroll area of the fixed scrollHeight.
    learn("com.example.app7", {407, 300}, "App 7");
    model().reload();
    ASSERT_NE(scrollArea(), nullptr);
    EXPECT_EQ(scrollArea()->height(), GeneralTab::scrollHeight);
    EXPECT_EQ(general().clearButtons().size(), 7);

    // Buttons follow the order the sizes were learned; clearing the first forgets only that app's
    // minimum.
    auto* first = general().clearButtons().front();
    EXPECT_EQ(first->accessibleName(), "Clear minimum size for App 1");
    QTest::mouseClick(first, Qt::LeftButton);
    // Runs deferred deletions queued by the click, so widgets scheduled for deletion are gone
    // before the buttons are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(minimumStore.minimum("com.example.app1"));
    EXPECT_TRUE(minimumStore.minimum("com.example.app2"));
    EXPECT_EQ(general().clearButtons().size(), 6);
    EXPECT_EQ(scrollArea(), nullptr);
}

} // namespace
} // namespace sashwright::testing
