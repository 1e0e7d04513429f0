/*
 * Drives QtShell through what it shows and does: modal alerts, which URLs it agrees to open, its
 * platform texts and login-item status, the application icon, the appearance and colour-panel
 * level, the windows it makes and the menu shortcuts they carry. Each test builds a shell from
 * options(). Windows come back as ShellWindow pointers, and tests cast them to QtShellWindow to
 * reach the underlying QWidget and check Qt flags, geometry and actions directly.
 */
#include "Platforms/Qt/QtShell.h"
#include "Platforms/Qt/QtShellWindow.h"

#include "Platform/InputState.h"

#include "EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace sashwright {
namespace {

// followDesktop off and fixed identity strings give every test the same starting shell.
QtShell::Options options() {
    QtShell::Options result;
    result.followDesktop = false;
    result.appID = "com.example.tiler";
    result.displayName = "Sashwright";
    result.executable = "/usr/bin/sashwright";
    return result;
}

// runAlert blocks in a modal loop. The zero-delay singleShot queued before it runs inside that
// loop, finds the active QMessageBox, records its text and informative text, and clicks the button
// labelled B<clicked>. The answer is that label's index in the Alert's list, so clicking B2 gives
// 2.
TEST(QtShell, AlertAnswersTheIndexOfTheButtonClicked) {
    QtShell shell(options());
    for (int clicked : {0, 1, 2}) {
        QString seenText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenText = box->text() + "|" + box->informativeText();
            auto buttons = box->buttons();
            for (auto* button : buttons) {
                if (button->text() == QString("B%1").arg(clicked)) {
                    button->click();
                }
            }
        });
        std::size_t answer =
            shell.runAlert(Alert{"Couldn't change Launch at Login", "Disk full", {"B0", "B1", "B2"}});
        EXPECT_EQ(answer, static_cast<std::size_t>(clicked));
        EXPECT_EQ(seenText, "Couldn't change Launch at Login|Disk full");
    }
}

TEST(QtShell, OpensOnlyWebAddresses) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.com/help", true},
        {"http://example.com", true},
        {"HTTPS://example.com", true},
        {"file:///usr/bin/xterm", false},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [url, openable] : cases) {
        EXPECT_EQ(QtShell::isOpenableURL(url), openable) << url;
    }
    QtShell shell(options());
    // openURL refuses a file URL, in line with isOpenableURL.
    EXPECT_FALSE(shell.openURL("file:///etc/passwd"));
}

TEST(QtShell, TextsNameX11AndLoginItemsUseTheAutostartEntry) {
    QtShell shell(options());
    // The refused-shortcut prefix ends in a typographic apostrophe and a space, and no
    // accessibility settings URL is offered.
    EXPECT_EQ(shell.texts().systemName, "X11");
    EXPECT_EQ(shell.texts().refusedShortcutPrefix, "X11 won\u2019t allow ");
    EXPECT_FALSE(shell.texts().accessibilitySettingsURL.has_value());
    // Without HOME or XDG_CONFIG_HOME there is nowhere to register.
    EXPECT_EQ(shell.loginItems().status(), LoginItemStatus::notRegistered);
    // In that environment registerItem is expected to return a value, alongside the notRegistered
    // status above.
    EXPECT_TRUE(shell.loginItems().registerItem().has_value());
}

// Constructing the shell sets the application's window icon, and the icon offers at least the 16
// and 256 pixel sizes.
TEST(QtShell, WindowsCarryTheProgramsIconFromTheSmallestSizeUp) {
    QtShell shell(options());
    const auto sizes = QGuiApplication::windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
}

// The appearance starts as nullopt and reads back whatever was set. Switching from dark to light
// must change the palette's Window colour, and nullopt reads back as unset.
TEST(QtShell, AppearanceAndColourPanelLevelAreKept) {
    QtShell shell(options());
    EXPECT_EQ(shell.appearance(), std::nullopt);
    shell.setAppearance(InterfaceStyle::dark);
    EXPECT_EQ(shell.appearance(), InterfaceStyle::dark);
    QColor darkWindow = QApplication::palette().color(QPalette::Window);
    shell.setAppearance(InterfaceStyle::light);
    EXPECT_NE(QApplication::palette().color(QPalette::Window), darkWindow);
    shell.setAppearance(std::nullopt);
    EXPECT_EQ(shell.appearance(), std::nullopt);

    // The colour panel level defaults to WindowLevel::floating and takes any integer level.
    EXPECT_EQ(shell.colorPanelLevel(), WindowLevel::floating);
    shell.setColorPanelLevel(5);
    EXPECT_EQ(shell.colorPanelLevel(), 5);
}

// Two windows from one shell get different ids. owning maps the widget, or a child of it, back to
// its ShellWindow. The guidance window's single button uses texts().guidanceButton, and clicking
// it runs the callback given to makeGuidanceWindow.
TEST(QtShell, WindowsHaveTheirOwnIdsLevelsAndOnlyHideWhenClosed) {
    QtShell shell(options());
    auto settings = shell.makeSettingsWindow();
    int opened = 0;
    auto guidance = shell.makeGuidanceWindow([&] { ++opened; });
    EXPECT_NE(settings->id(), guidance->id());

    auto& widget = static_cast<QtShellWindow&>(*guidance).widget();
    EXPECT_EQ(QtShellWindow::owning(&widget), guidance.get());
    auto buttons = widget.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text().toStdString(), shell.texts().guidanceButton);
    EXPECT_EQ(QtShellWindow::owning(buttons[0]), guidance.get());
    buttons[0]->click();
    EXPECT_EQ(opened, 1);

    guidance->makeKeyAndOrderFront();
    EXPECT_TRUE(guidance->isVisible());
    // Layer changes keep the same native window, shown, with the hint on it.
    const WId native = widget.winId();
    // Levels above WindowLevel::normal must set WindowStaysOnTopHint on both the widget flags and
    // its QWindow's flags. An unchanged winId shows the native window was kept through every
    // change, and the window must stay visible after each one.
    for (int level : {WindowLevel::floating + 2, WindowLevel::floating, WindowLevel::normal, 5}) {
        guidance->setLevel(level);
        EXPECT_EQ(guidance->level(), level);
        const bool above = level > WindowLevel::normal;
        EXPECT_EQ(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint), above) << level;
        ASSERT_NE(widget.windowHandle(), nullptr);
        EXPECT_EQ(widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), above) << level;
        EXPECT_EQ(widget.winId(), native) << level;
        EXPECT_TRUE(guidance->isVisible()) << level;
    }
    // A window made and layered before it is first shown carries the hint from the start.
    auto later = shell.makeGuidanceWindow({});
    later->setLevel(5);
    later->makeKeyAndOrderFront();
    auto& laterWidget = static_cast<QtShellWindow&>(*later).widget();
    EXPECT_TRUE(laterWidget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    later->orderOut();

    // Closing the widget only hides it, so the same ShellWindow can be shown again afterwards.
    widget.close();
    EXPECT_FALSE(guidance->isVisible());
    guidance->orderFrontRegardless();
    EXPECT_TRUE(guidance->isVisible());
    guidance->orderOut();
    EXPECT_FALSE(guidance->isVisible());
}

// On first show the window is centred within the primary screen's available geometry, allowing 1
// px for rounding. After it is moved to (10, 20), hiding and reshowing leave it where it was put.
TEST(QtShell, WindowsAreCentredWhenFirstShownAndThenStayWhereTheyAre) {
    QtShell shell(options());
    auto guidance = shell.makeGuidanceWindow({});
    auto& widget = static_cast<QtShellWindow&>(*guidance).widget();
    guidance->orderFrontRegardless();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((widget.geometry().center() - centre).manhattanLength(), 1);

    widget.move(10, 20);
    guidance->orderOut();
    guidance->makeKeyAndOrderFront();
    EXPECT_EQ(widget.pos(), QPoint(10, 20));
    guidance->orderOut();
}

// setMainMenu must reach windows made both before and after it. The top item with a submenu adds
// no action of its own, so each widget ends up with exactly the two keyed items.
TEST(QtShell, MainMenuKeyEquivalentsWorkInTheProgramsWindows) {
    QtShell shell(options());
    auto settings = shell.makeSettingsWindow();
    std::vector<std::string> chosen;
    Menu menu;
    MenuItem top;
    top.title = "Sashwright";
    top.hasSubmenu = true;
    MenuItem open;
    open.title = "Settings\u2026";
    open.keyEquivalent = ",";
    open.keyModifiers = modifierFlag::command;
    open.action = "openSettings";
    MenuItem close;
    close.title = "Close";
    close.keyEquivalent = "w";
    close.keyModifiers = modifierFlag::command;
    close.action = MenuItem::closeWindowAction;
    top.submenu = {open, close};
    menu.items.push_back(top);
    shell.setMainMenu(menu, [&](const MenuItem& item) { chosen.push_back(item.action); });

    // Windows made before and after the menu both carry its key equivalents.
    auto guidance = shell.makeGuidanceWindow({});
    for (ShellWindow* window : {settings.get(), guidance.get()}) {
        auto actions = static_cast<QtShellWindow*>(window)->widget().actions();
        ASSERT_EQ(actions.size(), 2);
        QAction* settingsAction = nullptr;
        for (auto* action : actions) {
            // The program's own commands use Ctrl, as Linux programs do.
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma)) {
                settingsAction = action;
            }
        }
        ASSERT_NE(settingsAction, nullptr);
        // Triggering the Ctrl+Comma action in either window calls the handler with the item, so
        // openSettings is recorded twice.
        settingsAction->trigger();
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"openSettings", "openSettings"}));
}

} // namespace
} // namespace sashwright
