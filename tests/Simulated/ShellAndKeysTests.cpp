/*
 * Exercises the simulated desktop's hot keys, key events and shell. Tests use the platform-facing
 * interfaces from desktop.platform() and steer or inspect them through desktop's control side.
 * Hot-key presses and active-state changes reach their handlers only when desktop.advance runs the
 * main loop. Key monitors and window observers are tied to one window until cancelled. The shell
 * records status menus, alerts, windows and login-item calls, and plays the user choosing among
 * them.
 */
#include "Platforms/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright {
namespace {

// The handler accepts only presses carrying this signature.
constexpr std::uint32_t signature = 0x53415348;
constexpr std::uint32_t controlOption = 0x1000 | 0x800;

TEST(SimulatedHotKeys, OtherProgramsHoldCombinationsAndPressesReachTheHandlerOnTheMainLoop) {
    SimulatedDesktop desktop;
    auto& hotKeys = desktop.platform().hotKeys;
    // The combo is taken before registering, so this program's own attempt to register it fails
    // with hotKeyExists.
    desktop.hotKeys().holdByOtherProgram(0, controlOption);

    std::vector<std::uint32_t> pressed;
    auto handler = hotKeys.installHandler([&](std::optional<HotKeyID> id) {
        if (!id || id->signature != signature) {
            return HotKeyStatus::eventNotHandled;
        }
        pressed.push_back(id->id);
        return HotKeyStatus::noError;
    });
    ASSERT_TRUE(handler.ok());

    EXPECT_EQ(statusOf(hotKeys.registerHotKey(0, controlOption, {signature, 1})), HotKeyStatus::hotKeyExists);
    auto left = hotKeys.registerHotKey(123, controlOption, {signature, 2});
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(statusOf(hotKeys.registerHotKey(123, controlOption, {signature, 3})),
              HotKeyStatus::hotKeyExists);
    // A combination with no modifiers is rejected as invalidParameter.
    EXPECT_EQ(statusOf(hotKeys.registerHotKey(200, 0, {signature, 4})), HotKeyStatus::invalidParameter);

    EXPECT_TRUE(desktop.hotKeys().press(123, controlOption));
    // A press of the combo held by the other program does not reach this program, so press returns
    // false.
    EXPECT_FALSE(desktop.hotKeys().press(0, controlOption));
    desktop.hotKeys().deliver(HotKeyID{0x4F544852, 2}); // another program's signature
    desktop.hotKeys().deliver(std::nullopt);
    EXPECT_TRUE(pressed.empty());
    // Presses and deliveries are queued, so the handler runs only when the main loop advances. Its
    // answers are kept in queue order: noError (0) for the press, then eventNotHandled for the
    // foreign signature and for the empty ID.
    desktop.advance(0);
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(desktop.hotKeys().handlerAnswers(),
              (std::vector<std::int32_t>{0, HotKeyStatus::eventNotHandled, HotKeyStatus::eventNotHandled}));

    EXPECT_EQ(hotKeys.unregisterHotKey(*left), HotKeyStatus::noError);
    hotKeys.removeHandler(*handler);
    // After unregistering and removing the handler, the simulation holds no registrations and no
    // handlers.
    EXPECT_TRUE(desktop.hotKeys().registered().empty());
    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0u);

    // The chosen status is returned by the next handler installation instead of a handler.
    desktop.hotKeys().failHandlerInstallation(-108);
    EXPECT_EQ(hotKeys.installHandler({}), HotKeyResult<HotKeyHandlerRef>(-108));
}

TEST(SimulatedKeyEvents, MonitorsSeeKeysOfTheirWindowOnlyUntilTheyEnd) {
    SimulatedDesktop desktop;
    auto& keys = desktop.platform().keyEvents;
    OwnWindowID settings{1}, other{2};
    std::vector<std::int32_t> seen;
    auto monitor = keys.addKeyDownMonitor(settings, [&](const KeyEvent& event) {
        seen.push_back(event.keyCode);
        return KeyEventDisposition::swallow;
    });
    int resigned = 0;
    auto observer = keys.observe(settings, WindowNotification::didResignKey, [&] { ++resigned; });

    EXPECT_EQ(desktop.keyEvents().type(settings, 0, modifierFlag::control), KeyEventDisposition::swallow);
    EXPECT_EQ(desktop.keyEvents().type(other, 1), KeyEventDisposition::passOn);
    // willClose is not a resign notification, so the observer counts only the didResignKey post.
    desktop.keyEvents().post(settings, WindowNotification::willClose);
    desktop.keyEvents().post(settings, WindowNotification::didResignKey);
    monitor.cancel();
    observer.cancel();
    // After cancel, the monitor sees no more keys, and typing falls back to passOn.
    EXPECT_EQ(desktop.keyEvents().type(settings, 2), KeyEventDisposition::passOn);
    desktop.keyEvents().post(settings, WindowNotification::didResignKey);

    EXPECT_EQ(seen, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(resigned, 1);
    keys.beep();
    EXPECT_EQ(desktop.keyEvents().beeps(), 1);
}

TEST(RecordingShell, RecordsWhatWasShownAndPlaysTheUser) {
    SimulatedDesktop desktop;
    auto& shell = desktop.platform().shell;
    auto item = shell.makeStatusItem();
    std::vector<std::string> chosen;
    int opened = 0;
    item->setOnChoose([&](const MenuItem& menuItem) { chosen.push_back(menuItem.representedObject); });
    item->setOnWillOpen([&] { ++opened; });

    MenuItem grid;
    grid.title = "Grid";
    grid.action = "chooseLayout";
    grid.representedObject = "grid";
    MenuItem layouts;
    layouts.title = "Layout";
    layouts.hasSubmenu = true;
    layouts.submenu = {grid};
    MenuItem quit;
    quit.title = "Quit Sashwright";
    quit.action = MenuItem::terminateAction;
    item->show(
        StatusItemModel{"grid", false, "", "", std::nullopt, Menu{{layouts, MenuItem::separator(), quit}}});

    desktop.shell().openStatusMenu();
    // A menu choice must match both the action and the represented object, so asking for "rows"
    // finds nothing.
    EXPECT_TRUE(desktop.shell().chooseStatusMenuItem("chooseLayout", "grid"));
    EXPECT_FALSE(desktop.shell().chooseStatusMenuItem("chooseLayout", "rows"));
    // The quit item is counted as a termination and does not reach onChoose, which is why only
    // "grid" was chosen.
    EXPECT_TRUE(desktop.shell().chooseStatusMenuItem(MenuItem::terminateAction));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(chosen, (std::vector<std::string>{"grid"}));
    EXPECT_EQ(desktop.shell().terminations(), 1);
    EXPECT_EQ(desktop.shell().statusItems().at(0)->shown.size(), 1u);

    desktop.shell().answerAlerts({1});
    // Queued answers are used up in order. The second alert has none left and gets 0. Both alerts
    // are recorded.
    EXPECT_EQ(shell.runAlert(Alert{"Could not update the login item", "", {"OK", "Open Settings"}}), 1u);
    EXPECT_EQ(shell.runAlert(Alert{"Again", "", {}}), 0u);
    EXPECT_EQ(desktop.shell().alerts().size(), 2u);

    auto settings = shell.makeSettingsWindow();
    settings->makeKeyAndOrderFront();
    EXPECT_TRUE(desktop.shell().window("settings")->visible);
    EXPECT_EQ(desktop.shell().window("settings")->id, settings->id());

    std::vector<bool> activeChanges;
    shell.setOnActiveChanged([&](bool active) { activeChanges.push_back(active); });
    shell.activate();
    desktop.shell().setActive(false);
    // Running the main loop delivers the change from activate and then the simulated deactivation,
    // in that order.
    desktop.advance(0);
    EXPECT_EQ(activeChanges, (std::vector<bool>{true, false}));

    desktop.shell().loginItemRecord().registerError = "Operation not permitted";
    // The simulated registration error comes back as the result's text, and the status stays
    // notRegistered.
    EXPECT_EQ(shell.loginItems().registerItem(), "Operation not permitted");
    EXPECT_EQ(shell.loginItems().status(), LoginItemStatus::notRegistered);
}

} // namespace
} // namespace sashwright
