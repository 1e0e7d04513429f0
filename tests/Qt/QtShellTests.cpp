#include "Platforms/Qt/QtShell.h"
#include "Platforms/Qt/QtShellWindow.h"

#include "Platform/InputState.h"

#include "EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace sashwright {
namespace {

QtShell::Options options() {
    QtShell::Options result;
    result.appID = "com.example.tiler";
    result.displayName = "Sashwright";
    result.executable = "/usr/bin/sashwright";
    return result;
}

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
    EXPECT_FALSE(shell.openURL("file:///etc/passwd"));
}

TEST(QtShell, TextsNameX11AndLoginItemsUseTheAutostartEntry) {
    QtShell shell(options());
    EXPECT_EQ(shell.texts().systemName, "X11");
    EXPECT_EQ(shell.texts().refusedShortcutPrefix, "X11 won\u2019t allow ");
    EXPECT_FALSE(shell.texts().accessibilitySettingsURL.has_value());
    // Without HOME or XDG_CONFIG_HOME there is nowhere to register.
    EXPECT_EQ(shell.loginItems().status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(shell.loginItems().registerItem().has_value());
}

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

    EXPECT_EQ(shell.colorPanelLevel(), WindowLevel::floating);
    shell.setColorPanelLevel(5);
    EXPECT_EQ(shell.colorPanelLevel(), 5);
}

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
    guidance->setLevel(WindowLevel::floating + 2);
    EXPECT_EQ(guidance->level(), 5);
    EXPECT_TRUE(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(guidance->isVisible());
    guidance->setLevel(WindowLevel::normal);
    EXPECT_FALSE(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(guidance->isVisible());

    widget.close();
    EXPECT_FALSE(guidance->isVisible());
    guidance->orderFrontRegardless();
    EXPECT_TRUE(guidance->isVisible());
    guidance->orderOut();
    EXPECT_FALSE(guidance->isVisible());
}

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
            if (action->shortcut() == QKeySequence(Qt::META | Qt::Key_Comma)) {
                settingsAction = action;
            }
        }
        ASSERT_NE(settingsAction, nullptr);
        settingsAction->trigger();
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"openSettings", "openSettings"}));
}

} // namespace
} // namespace sashwright
