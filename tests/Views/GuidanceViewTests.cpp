/*
 * Checks the guidance view, which shows an icon, a heading, an instruction and one button. The
 * tests cover its geometry and colours in the light and dark looks, how Return, Enter and clicks
 * reach the button's action, and how checking blocks them. They also cover what screen readers
 * find and that the Qt shell builds its guidance window from the view's factory. Every test builds
 * its content through one helper whose action counts presses into a local integer, so each check
 * on that count reads how often the action ran.
 */
#include "SashwrightUI/Views/GuidanceView.h"

#include "SashwrightUI/Views/PrimaryButton.h"

#include "SashwrightUI/Drawing/Colors.h"
#include "Platforms/Qt/QtShell.h"
#include "Platforms/Qt/QtShellWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sashwright {
namespace {

// The action captures the counter's address and increments through it, so the counter must live at
// least as long as the view that holds the content.
GuidanceView::Content content(int* pressed) {
    return {QStringLiteral("Allow Sashwright to arrange windows"),
            QStringLiteral("Run Sashwright in an X11 session whose window manager supports EWMH, then try again."),
            QStringLiteral("Try Again"), [pressed] { ++*pressed; }};
}

TEST(GuidanceView, LaysOutIconHeadingTextAndButtonByTheDesign) {
    // The appearance is shared between tests and may have been left dark, so the light look is
    // forced before any light colour is checked.
    EffectiveAppearance::shared().setDark(false);
    int pressed = 0;
    GuidanceView view(content(&pressed));
    view.show();
    // adjustSize gives the view its size hint, so the width and height read below come from the
    // layout.
    view.adjustSize();

    EXPECT_EQ(view.width(), 460);
    // The 22-point margin is also the trailing inset of the button, and the icon is a 64-point
    // square.
    EXPECT_EQ(view.iconRect(), QRect(22, 22, 64, 64));
    // The words start 16 points after the icon and 8 below its top.
    EXPECT_EQ(view.heading().geometry().topLeft(), QPoint(22 + 64 + 16, 22 + 8));
    // The text shares the heading's leading edge at 102, that is 22 + 64 + 16.
    EXPECT_EQ(view.text().geometry().left(), 22 + 64 + 16);
    EXPECT_GE(view.text().geometry().top(), view.heading().geometry().bottom());
    // The button sits at the trailing edge, 20 points below the top row, 20 above the bottom.
    const QRect button = view.button().geometry();
    // QRect's right() and bottom() are one less than the edge, hence the +1: the trailing edge
    // must be at 438, that is 460 - 22.
    EXPECT_EQ(button.right() + 1, 460 - 22);
    EXPECT_EQ(button.bottom() + 1, view.height() - 20);
    // The gap of at least 20 is measured from whichever of the icon and the text ends lower.
    EXPECT_GE(button.top() - 20, std::max(view.iconRect().bottom(), view.text().geometry().bottom()));
    EXPECT_GE(button.height(), 28);

    EXPECT_EQ(view.heading().font().pixelSize(), 15);
    EXPECT_EQ(view.heading().font().weight(), QFont::DemiBold);
    EXPECT_EQ(view.heading().palette().color(QPalette::WindowText), QColor(0x26, 0x28, 0x2C));
    EXPECT_EQ(view.text().palette().color(QPalette::WindowText), QColor(0x5E, 0x60, 0x67));

    // The background reaches the edges and the icon is drawn in its place.
    const QImage shot = view.grab().toImage();
    // Pixels two points in from opposite corners are sampled, so a background drawn inset would
    // fail here.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0xF4, 0xF2, 0xEC));
    EXPECT_EQ(shot.pixelColor(view.width() - 2, view.height() - 2), QColor(0xF4, 0xF2, 0xEC));
    // (32, 54) lies inside the icon square that spans 22 to 86 on both axes.
    const QColor body = shot.pixelColor(22 + 10, 22 + 32);
    EXPECT_LT(std::max({body.red(), body.green(), body.blue()}), 90) << "the icon's dark tile";

    // A dark look repaints the words in their dark colours.
    EffectiveAppearance::shared().setDark(true);
    // Processing events lets the appearance change reach the view before its palette and pixels
    // are read again.
    QApplication::processEvents();
    EXPECT_EQ(view.heading().palette().color(QPalette::WindowText), QColor(0xEE, 0xEB, 0xE3));
    EXPECT_EQ(view.grab().toImage().pixelColor(2, 2), QColor(0x1B, 0x1D, 0x20));
    // Restores the light look so later tests start from it.
    EffectiveAppearance::shared().setDark(false);
}

TEST(GuidanceView, ReturnRunsTheButtonExceptWhileChecking) {
    int pressed = 0;
    GuidanceView view(content(&pressed));
    view.show();
    // Return sent to the view and Enter sent to the button each run the action once, bringing the
    // count to 2.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view.button(), Qt::Key_Enter);
    EXPECT_EQ(pressed, 2);

    // While checking, the button is disabled and retitled, and neither Return nor a click may run
    // the action, so the count stays at 2.
    view.setChecking(true);
    EXPECT_FALSE(view.button().isEnabled());
    EXPECT_EQ(view.button().text(), QString::fromUtf8("Checking\u2026"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::mouseClick(&view.button(), Qt::LeftButton);
    EXPECT_EQ(pressed, 2);

    // Leaving the checking state restores the original title and lets one click through, bringing
    // the count to 3.
    view.setChecking(false);
    EXPECT_TRUE(view.button().isEnabled());
    EXPECT_EQ(view.button().text(), QStringLiteral("Try Again"));
    QTest::mouseClick(&view.button(), Qt::LeftButton);
    EXPECT_EQ(pressed, 3);
}

TEST(GuidanceView, ScreenReadersFindAHeadingTheTextAndTheLabelledButtonButNoIcon) {
    int pressed = 0;
    GuidanceView view(content(&pressed));
    view.show();
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(&view.heading());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Allow Sashwright to arrange windows"));

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&view.button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Try Again"));
    view.setChecking(true);
    // The same interface pointer reports the new name and the disabled state, so the accessible
    // name follows the button's title as it changes.
    EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8("Checking\u2026"));
    EXPECT_TRUE(button->state().disabled);

    // Heading, text and button: the icon is not there to be read.
    QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->childCount(), 3);
}

TEST(GuidanceView, TheShellBuildsTheGuidanceWindowWithItAndPassesTheCheckingState) {
    QtShell::Options options;
    options.displayName = "Sashwright";
    options.followDesktop = false;
    // The shell takes the view from this factory, and followDesktop is off so the session's look
    // does not reach the test.
    options.guidanceView = GuidanceView::factory();
    QtShell shell(std::move(options));
    int pressed = 0;
    auto window = shell.makeGuidanceWindow([&] { ++pressed; });
    // qobject_cast yields null when the window's content is not a GuidanceView, which the next
    // assertion catches.
    auto* view = qobject_cast<GuidanceView*>(static_cast<QtShellWindow&>(*window).content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->heading().text(), QStringLiteral("Allow Sashwright to arrange windows"));
    // The heading is compared with a literal, while the button title and instruction must match
    // the shell's own texts.
    EXPECT_EQ(view->button().text().toStdString(), shell.texts().guidanceButton);
    EXPECT_EQ(view->text().text().toStdString(), shell.texts().guidanceInstruction);
    view->button().click();
    EXPECT_EQ(pressed, 1);
    // showChecking on the window must reach the view's checking state both ways.
    window->showChecking(true);
    EXPECT_TRUE(view->isChecking());
    window->showChecking(false);
    EXPECT_FALSE(view->isChecking());
}

} // namespace
} // namespace sashwright
