/*
 * Drives the whole application delegate through a shared fixture that launches it on a simulated
 * desktop, with or without accessibility trust. The tests then inspect the menus, windows, hot
 * keys, stored preferences and log lines it leaves. They follow a session's life: start-up with
 * and without access, pausing by the user or by Stage Manager, debounced display changes, and
 * settings and app exclusions arriving through the preference store. Then come layout choices,
 * shortcut registration and refusal, losing and regaining access, and the program's own windows.
 * Time moves only through advance(), so timers and polls run exactly when a test says.
 */
#include "SashwrightApp/AppDelegate.h"

#include "SashwrightStore/ExcludedApps.h"
#include "SashwrightStore/LayoutPreference.h"
#include "SashwrightStore/SettingsStore.h"
#include "tests/SashwrightApp/DelegateFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The display id that layout preferences are saved and loaded under in these tests.
const DisplayID primary{"display-1"};

// MARK: Start-up

TEST_F(DelegateTest, LaunchedWithoutAccessShowsTheGuidanceAndRegistersNothing) {
    desktop.preferences().set("paused", true);

    // launch(false) starts the delegate without accessibility trust, so no session is created.
    launch(false);

    EXPECT_EQ(delegate->session(), nullptr);
    EXPECT_EQ(hotKeyCount(), 0U);
    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0U);
    auto guidance = guidanceWindow();
    ASSERT_TRUE(guidance);
    EXPECT_TRUE(guidance->visible);
    // The guidance window is made key and ordered front exactly once.
    EXPECT_EQ(guidance->makeKeyCount, 1);
    EXPECT_EQ(guidance->orderFrontRegardlessCount, 1);
    // The program was activated to show it, so the window floats above the border.
    EXPECT_TRUE(desktop.shell().isActive());
    EXPECT_EQ(guidance->level, 5);
    EXPECT_FALSE(menuItem("Allow Accessibility\u2026").hidden);
    EXPECT_EQ(statusItem().toolTip, "Sashwright, needs Accessibility");
    EXPECT_FALSE(menuItem("Grid").enabled);
    // A manual pause never outlives the process.
    EXPECT_EQ(stored("paused"), PropertyValue(false));
    // lines(tag) gives the log lines written under that tag, in order.
    EXPECT_THAT(lines("trust"), ElementsAre("start: trusted=false"));
}

TEST_F(DelegateTest, AccessGrantedLaterStartsTheSessionAndRegistersTheShortcuts) {
    auto editor = desktop.launch(editorID, "Editor");
    auto window = editor.openWindow({100, 100, 600, 400});
    launch(false);

    // Trust granted after launch is picked up without a relaunch. The log shows the in-process
    // check and then a fresh-process check both saying true before the session starts.
    setTrusted(true);

    ASSERT_NE(delegate->session(), nullptr);
    // One hot key is registered for each shortcut action.
    EXPECT_EQ(hotKeyCount(), ShortcutAction::count);
    EXPECT_FALSE(guidanceShown());
    EXPECT_TRUE(menuItem("Allow Accessibility\u2026").hidden);
    EXPECT_TRUE(menuItem("Grid").enabled);
    EXPECT_EQ(statusItem().toolTip, "Sashwright");
    EXPECT_THAT(lines("trust"), ElementsAre("start: trusted=false", "in-process check now says true",
                                            "trusted=true: fresh-process check says true"));

    // The window opened before access was granted is tiled within a second; alone on the display,
    // it fills the whole area.
    advance(1.0);
    EXPECT_EQ(window.frame(), whole);
}

TEST_F(DelegateTest, InstallsTheMainMenuAndItsSettingsItemOpensTheSettings) {
    launch();

    const auto& menu = desktop.shell().mainMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 1U);
    std::vector<std::string> rows;
    // Each row of the single top-level menu's submenu is flattened to title, key equivalent and
    // action, and every row uses the command modifier.
    for (const auto& item : menu->items.front().submenu) {
        EXPECT_EQ(item.keyModifiers, modifierFlag::command);
        rows.push_back(item.title + " " + item.keyEquivalent + " " + item.action);
    }
    EXPECT_THAT(rows, ElementsAre("Settings\u2026 , openSettingsFromMenu",
                                  "Close w performClose:", "Quit Sashwright q terminate:"));

    // Clears the calls made during launch, so only the menu item's effect is checked: shortcut
    // editing ends, the window reloads and its level is set, in that order.
    settingsWindowRecord->calls.clear();
    ASSERT_TRUE(desktop.shell().chooseMainMenuItem("openSettingsFromMenu"));
    EXPECT_THAT(settingsWindowRecord->calls, ElementsAre("endShortcutEditing", "reload", "layer"));
    auto settings = desktop.shell().window("settings");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->visible);
    EXPECT_EQ(settings->makeKeyCount, 1);
    EXPECT_EQ(settings->orderFrontRegardlessCount, 1);
}

// MARK: Pause

TEST_F(DelegateTest, TheSessionStartsPausedWhileStageManagerIsOn) {
    // Stage Manager is on before launch, so the session starts paused and the window keeps its
    // frame.
    setStageManager(true);
    auto editor = desktop.launch(editorID, "Editor");
    auto window = editor.openWindow({100, 100, 600, 400});

    launch();
    advance(1.0);

    ASSERT_NE(delegate->session(), nullptr);
    EXPECT_TRUE(delegate->session()->paused);
    EXPECT_TRUE(delegate->session()->state().paused);
    EXPECT_EQ(window.frame(), (Rect{100, 100, 600, 400}));
    EXPECT_EQ(menuItem("Paused while Stage Manager is on").hidden, false);
    EXPECT_FALSE(menuItem("Paused while Stage Manager is on").enabled);
    // The user's own pause item stays off because this pause comes only from Stage Manager, yet
    // the status item still looks disabled.
    EXPECT_EQ(menuItem("Pause Tiling").state, MenuItemState::off);
    EXPECT_EQ(statusItem().toolTip, "Sashwright, paused");
    EXPECT_TRUE(statusItem().appearsDisabled);

    // Turning Stage Manager off is noticed within a second, and the next second's pass tiles the
    // window.
    setStageManager(false);
    advance(1.0);
    EXPECT_FALSE(delegate->session()->paused);
    advance(1.0);
    EXPECT_EQ(window.frame(), whole);
    EXPECT_EQ(statusItem().toolTip, "Sashwright");
}

TEST_F(DelegateTest, TilingStaysPausedUntilBothTheUserAndStageManagerLetGo) {
    auto editor = desktop.launch(editorID, "Editor");
    auto window = editor.openWindow({100, 100, 600, 400});
    launch();
    advance(1.0);
    ASSERT_EQ(window.frame(), whole);
    auto& session = *delegate->session();
    // Captured to count how many times pausing bumps the controller's generation.
    const auto generation = session.controller().generation;

    ASSERT_TRUE(desktop.shell().chooseStatusMenuItem("togglePause"));
    EXPECT_TRUE(session.paused);
    // A pause by the user bumps the generation once and stores the pause.
    EXPECT_EQ(session.controller().generation, generation + 1);
    EXPECT_EQ(stored("paused"), PropertyValue(true));
    EXPECT_EQ(menuItem("Pause Tiling").state, MenuItemState::on);

    setStageManager(true);
    advance(1.0);
    // With Stage Manager on, the toggle clears only the user's half. The stored pause goes back to
    // false, but the session stays paused.
    ASSERT_TRUE(desktop.shell().chooseStatusMenuItem("togglePause"));
    EXPECT_EQ(delegate->pause(), (PauseState{false, true}));
    EXPECT_TRUE(session.paused);
    EXPECT_TRUE(session.state().paused);
    EXPECT_EQ(stored("paused"), PropertyValue(false));
    EXPECT_EQ(menuItem("Pause Tiling").state, MenuItemState::off);
    EXPECT_EQ(statusItem().toolTip, "Sashwright, paused");

    // The window is moved by hand meanwhile; nothing puts it back while paused.
    window.setFrameByUser({200, 200, 500, 300});
    advance(1.0);
    EXPECT_EQ(window.frame(), (Rect{200, 200, 500, 300}));

    // Tiling resumes and puts the window back only once both halves are off.
    setStageManager(false);
    advance(2.0);
    EXPECT_FALSE(session.paused);
    EXPECT_EQ(window.frame(), whole);
}

TEST_F(DelegateTest, ThePauseShortcutBumpsTheGenerationWhenPausingOnly) {
    launch();
    auto& session = *delegate->session();
    const auto generation = session.controller().generation;

    // Two presses of the pause combination: the first pauses and bumps the generation, and the
    // second resumes without bumping it again.
    ASSERT_TRUE(desktop.hotKeys().press(35, controlOption));
    // advance(0) runs the work the press queued without moving the clock.
    advance(0);
    EXPECT_TRUE(session.paused);
    EXPECT_EQ(session.controller().generation, generation + 1);

    ASSERT_TRUE(desktop.hotKeys().press(35, controlOption));
    advance(0);
    EXPECT_FALSE(session.paused);
    EXPECT_FALSE(session.state().paused);
    EXPECT_EQ(session.controller().generation, generation + 1);
}

// MARK: Displays

TEST_F(DelegateTest, ABurstOfScreenChangesReachesTheSessionOnceHalfASecondAfterTheLast) {
    launch();
    // Between two of the observer's repair passes (every 2 seconds), which report too.
    advance(2.5);
    auto& session = *delegate->session();
    std::vector<double> handled;
    // Wraps the session's changed callback to record when each call arrives, while still calling
    // the original.
    auto changed = session.changed;
    session.changed = [&, changed] {
        handled.push_back(desktop.now());
        changed();
    };

    const double first = desktop.now();
    desktop.addDisplay({1440, 0, 1280, 800});
    // Four more notifications follow 0.1 s apart, so the last change lands at first + 0.4.
    for (int more = 1; more < 5; ++more) {
        advance(0.1);
        desktop.state().notifyScreenParameters();
    }
    const double last = first + 0.4;

    // At 0.49 s after the last notification nothing has reached the session yet; 0.02 s later, the
    // single debounced call arrives at last + 0.5.
    advance(0.49);
    EXPECT_EQ(session.screens().size(), 1U);
    EXPECT_THAT(handled, IsEmpty());

    advance(0.02);
    EXPECT_EQ(session.screens().size(), 2U);
    ASSERT_EQ(handled.size(), 1U);
    EXPECT_NEAR(handled.front(), last + 0.5, 1e-9);
    EXPECT_EQ(session.state().displays.size(), 2U);

    // Another half second brings no second call, and no change is left pending.
    advance(0.5);
    EXPECT_EQ(handled.size(), 1U) << ::testing::PrintToString(handled);
    EXPECT_FALSE(delegate->hasPendingScreenChange());
}

// MARK: Settings

TEST_F(DelegateTest, OnlyAGapChangeReachesTheTiling) {
    auto editor = desktop.launch(editorID, "Editor");
    auto first = editor.openWindow({50, 300, 400, 300});
    auto second = editor.openWindow({900, 300, 400, 300});
    launch();
    advance(1.0);
    ASSERT_EQ(first.frame(), left);
    ASSERT_EQ(second.frame(), right);
    const SettingsStore store(desktop.preferences());

    desktop.log().clear();
    // A colour and appearance change must reach the border, the app's appearance and the settings
    // window without the controller placing any frame.
    store.update([](SashwrightSettings& settings) {
        settings.borderColor = BorderColor(0.2, 0.4, 0.6);
        settings.appearance = Appearance::dark;
    });
    advance(1.0);
    EXPECT_THAT(lines("controller"), IsEmpty());
    EXPECT_EQ(delegate->session()->state().settings.gap, 8);
    EXPECT_EQ(desktop.shell().appearance(), InterfaceStyle::dark);
    EXPECT_EQ(statusItem().menuAppearance, InterfaceStyle::dark);
    const auto color = store.read().borderColor;
    EXPECT_EQ(delegate->settings().borderColor, color);
    EXPECT_EQ(delegate->border().outline().color, (RGBA{color.red(), color.green(), color.blue(), 1}));
    EXPECT_EQ(settingsWindowRecord->calls.back(), "reloadSettings");

    // A gap change makes the controller place both windows again. With gap 12, the left tile
    // starts at x 12 and the right at 12 + 702 + 12 = 726.
    store.update([](SashwrightSettings& settings) { settings.gap = 12; });
    advance(1.0);
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"));
    EXPECT_EQ(delegate->session()->state().settings.gap, 12);
    EXPECT_EQ(first.frame(), (Rect{12, 37, 702, 851}));
    EXPECT_EQ(second.frame(), (Rect{726, 37, 702, 851}));
}

TEST_F(DelegateTest, TheSettingsWindowsChangesAreTakenUpAtOnce) {
    launch();
    delegate->settingsWindow();
    auto& context = *settingsWindowRecord->context;
    const SettingsStore store(desktop.preferences());

    store.update([](SashwrightSettings& settings) { settings.border = BorderStyle::active; });
    // onChange is the settings window's hook; calling it applies the stored border style at once,
    // with no wait for the store watch.
    context.onChange();

    EXPECT_EQ(delegate->settings().border, BorderStyle::active);
    EXPECT_EQ(delegate->border().style(), BorderStyle::active);
}

// MARK: Exclusions

TEST_F(DelegateTest, ExcludingOneMoreAppSendsOnlyThatApp) {
    // Three apps are excluded before launch, so the change below must not send them again.
    ExcludedApps apps(desktop.preferences());
    apps.seedDefaults();
    for (const char* id : {"com.example.a", "com.example.b", "com.example.c"}) {
        apps.set(id, true);
    }
    for (const char* id : {"com.example.a", "com.example.b", "com.example.c"}) {
        desktop.launch(id, id).openWindow({300, 300, 300, 300});
    }
    auto editor = desktop.launch(editorID, "Editor");
    auto edited = editor.openWindow({50, 300, 400, 300});
    auto viewer = desktop.launch(viewerID, "Viewer");
    auto viewed = viewer.openWindow({900, 300, 400, 300});
    launch();
    advance(1.0);
    ASSERT_EQ(edited.frame(), left);
    ASSERT_EQ(viewed.frame(), right);

    desktop.log().clear();
    // Excluding the editor logs one window excluded. Its window stays where it was, and the viewer
    // grows to fill the display.
    apps.set(editorID, true);
    advance(1.0);

    EXPECT_THAT(lines("session"), ElementsAre("excluding 1 window(s)"));
    EXPECT_EQ(edited.frame(), left);
    EXPECT_EQ(viewed.frame(), whole);
    EXPECT_EQ(delegate->excluded().count(editorID), 1U);
}

TEST_F(DelegateTest, TheAppsSubmenuTilesAndExcludesApps) {
    auto editor = desktop.launch(editorID, "Editor");
    auto edited = editor.openWindow({50, 300, 400, 300});
    auto viewer = desktop.launch(viewerID, "Viewer");
    auto viewed = viewer.openWindow({900, 300, 400, 300});
    launch();
    advance(1.0);
    desktop.shell().openStatusMenu();
    // A tiled app's item carries a checkmark.
    ASSERT_EQ(menuItem("Editor").state, MenuItemState::on);

    desktop.log().clear();
    // The item is chosen with the editor's id as its argument.
    ASSERT_TRUE(desktop.shell().chooseStatusMenuItem("toggleApp:", std::string(editorID)));
    advance(2.0);
    EXPECT_TRUE(ExcludedApps(desktop.preferences()).contains(editorID));
    EXPECT_EQ(viewed.frame(), whole);
    desktop.shell().openStatusMenu();
    EXPECT_EQ(menuItem("Editor").state, MenuItemState::off);

    ASSERT_TRUE(desktop.shell().chooseStatusMenuItem("toggleApp:", std::string(editorID)));
    advance(2.0);
    // The watch sees the menu's own writes and sends nothing more.
    EXPECT_THAT(lines("session"), ElementsAre("excluding 1 window(s)", "tiling 1 window(s)"));
    EXPECT_FALSE(ExcludedApps(desktop.preferences()).contains(editorID));
    // Back in tiling, the window takes the next free tile.
    EXPECT_EQ(viewed.frame(), left);
    EXPECT_EQ(edited.frame(), right);
}

// MARK: Layout choices

TEST_F(DelegateTest, ALayoutShortcutWithoutAccessStoresTheChoiceAndMovesTheCheckmarks) {
    // The preference saved before launch shows in the checkmarks even without access.
    LayoutPreference{Layout::rows, SideFraction::threeFifths}.save(primary, desktop.preferences());
    launch(false);
    ASSERT_THAT(checkedLayouts(), ElementsAre("Rows", "60%"));

    // With no session, the choice is only stored and the checkmarks moved.
    delegate->perform(ShortcutAction::chooseLayout(Layout::columns));

    EXPECT_EQ(LayoutPreference::load(primary, desktop.preferences()),
              (LayoutPreference{Layout::columns, SideFraction::threeFifths}));
    EXPECT_THAT(checkedLayouts(), ElementsAre("Columns", "60%"));
    EXPECT_EQ(delegate->session(), nullptr);
}

TEST_F(DelegateTest, ALayoutShortcutLaysOutTheTargetDisplay) {
    auto editor = desktop.launch(editorID, "Editor");
    editor.openWindow({50, 300, 400, 300});
    editor.openWindow({900, 300, 400, 300});
    launch();
    advance(1.0);

    ASSERT_TRUE(desktop.hotKeys().press(20, controlOption)); // rows
    advance(1.0);

    // The layout reaches the session's display, the stored preference and the menu, and the side
    // fraction stays at the 50% seen at launch.
    EXPECT_EQ(delegate->session()->state().displays.front().layout, Layout::rows);
    EXPECT_EQ(LayoutPreference::load(primary, desktop.preferences()).layout, Layout::rows);
    EXPECT_THAT(checkedLayouts(), ElementsAre("Rows", "50%"));
}

TEST_F(DelegateTest, ChoosingASideWidthSwitchesTheDisplayToTheSideLayout) {
    launch();
    ASSERT_THAT(checkedLayouts(), ElementsAre("Grid", "50%"));

    // Picking a side width also switches the layout to side; two thirds is shown as 67%.
    ASSERT_TRUE(desktop.shell().chooseStatusMenuItem("chooseSideFraction:", std::string("twoThirds")));

    EXPECT_EQ(LayoutPreference::load(primary, desktop.preferences()),
              (LayoutPreference{Layout::side, SideFraction::twoThirds}));
    const auto& display = delegate->session()->state().displays.front();
    EXPECT_EQ(display.layout, Layout::side);
    EXPECT_EQ(display.sideFraction, SideFraction::twoThirds);
    EXPECT_THAT(checkedLayouts(), ElementsAre("Side", "67%"));
}

TEST_F(DelegateTest, TheMenuHeaderNamesTheTargetDisplayOnlyWhenThereAreSeveral) {
    launch();
    desktop.shell().openStatusMenu();
    // With one display the header is plain; once the pointer is on the second display, the header
    // names it.
    EXPECT_EQ(header(), "Layout");

    desktop.addDisplay({1440, 0, 1280, 800}).name("Side Display");
    advance(1.0);
    desktop.movePointer({1500, 400});
    desktop.shell().openStatusMenu();
    EXPECT_EQ(header(), "Layout \u00B7 Side Display");
}

// MARK: Shortcuts

TEST_F(DelegateTest, RefusedShortcutsAreShownInTheMenuAndTheSettingsWindow) {
    // Another program holds the grid combination, so registration leaves one action out and the
    // log names the likely holder.
    desktop.hotKeys().holdByOtherProgram(18, controlOption); // grid
    desktop.hotKeys().setLikelyHolder("the window manager openbox");
    launch();

    EXPECT_EQ(hotKeyCount(), ShortcutAction::count - 1);
    EXPECT_THAT(lines("shortcuts"),
                ElementsAre("could not register shortcut for chooseLayout(grid): -9878 (held elsewhere, most "
                            "likely by the window manager openbox)"));
    // The refused item keeps its key equivalent but is marked refused, and the settings window
    // receives the refused set.
    EXPECT_EQ(menuItem("Grid").keyEquivalent, "1");
    EXPECT_TRUE(menuItem("Grid").keyRefused);
    EXPECT_EQ(menuItem("Columns").keyEquivalent, "2");
    EXPECT_FALSE(menuItem("Columns").keyRefused);
    ASSERT_FALSE(settingsWindowRecord->refused.empty());
    EXPECT_THAT(settingsWindowRecord->refused.back(),
                UnorderedElementsAre(ShortcutAction::chooseLayout(Layout::grid)));
}

TEST_F(DelegateTest, NoHotKeyFiresWhileAShortcutIsRecorded) {
    launch();
    delegate->settingsWindow();
    auto& context = *settingsWindowRecord->context;

    // While recording, every hot key is released, so the combination being typed cannot fire an
    // action.
    context.onRecording(true);
    EXPECT_EQ(hotKeyCount(), 0U);
    EXPECT_FALSE(desktop.hotKeys().press(35, controlOption));
    // Only other programs' hold on a combination decides while recording.
    EXPECT_TRUE(context.canRegister(KeyCombo{35, ShortcutModifiers::control | ShortcutModifiers::option}));

    settingsWindowRecord->refused.clear();
    desktop.hotKeys().holdByOtherProgram(19, controlOption); // columns
    // Ending the recording registers them again, and a combination taken in the meantime is
    // reported as the one refusal.
    context.onRecording(false);
    EXPECT_EQ(hotKeyCount(), ShortcutAction::count - 1);
    ASSERT_EQ(settingsWindowRecord->refused.size(), 1U);
    EXPECT_THAT(settingsWindowRecord->refused.back(),
                UnorderedElementsAre(ShortcutAction::chooseLayout(Layout::columns)));
}

TEST_F(DelegateTest, ShortcutsStoredElsewhereAreRegisteredWithinASecond) {
    launch();
    auto bindings = ShortcutBindings::defaults();
    const KeyCombo pause{31, ShortcutModifiers::control | ShortcutModifiers::option}; // O
    bindings.bind(pause, ShortcutAction::togglePause());
    // Bindings written to the store from outside are picked up by the next poll within a second:
    // the new pause key works, the old one does not, and the menu and settings window are
    // refreshed.
    SettingsStore(desktop.preferences()).setShortcuts(bindings);
    settingsWindowRecord->calls.clear();

    advance(1.0);

    EXPECT_EQ(delegate->bindings(), bindings);
    EXPECT_TRUE(desktop.hotKeys().press(31, controlOption));
    EXPECT_FALSE(desktop.hotKeys().press(35, controlOption));
    EXPECT_EQ(menuItem("Pause Tiling").keyEquivalent, "o");
    EXPECT_THAT(settingsWindowRecord->calls, ElementsAre("showRefused", "reloadSettings"));
}

// MARK: Losing access

TEST_F(DelegateTest, LosingAccessStopsTilingReleasesTheHotKeysHidesTheBorderAndGuides) {
    // The active border is turned on so that losing access can be seen hiding it.
    SettingsStore(desktop.preferences()).update([](SashwrightSettings& settings) {
        settings.border = BorderStyle::active;
    });
    auto editor = desktop.launch(editorID, "Editor");
    auto window = editor.openWindow({100, 100, 600, 400});
    launch();
    window.focus();
    advance(1.0);
    ASSERT_EQ(window.frame(), whole);
    const auto& overlays = desktop.shell().overlays();
    ASSERT_EQ(overlays.size(), 1U);
    ASSERT_TRUE(overlays.front()->visible);
    ASSERT_FALSE(guidanceShown());

    // Losing access takes effect at once: the session goes, all hot keys and handlers are
    // released, the outline hides and the guidance comes back.
    setTrusted(false);

    EXPECT_EQ(delegate->session(), nullptr);
    EXPECT_EQ(hotKeyCount(), 0U);
    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0U);
    EXPECT_FALSE(overlays.front()->visible);
    EXPECT_TRUE(guidanceShown());
    EXPECT_FALSE(menuItem("Allow Accessibility\u2026").hidden);
    EXPECT_EQ(statusItem().toolTip, "Sashwright, needs Accessibility");
    EXPECT_EQ(lines("trust").back(), "trusted=false: in-process check says no");

    // The window is the user's again.
    window.setFrameByUser({200, 200, 500, 300});
    advance(2.0);
    EXPECT_EQ(window.frame(), (Rect{200, 200, 500, 300}));

    // Access comes back: a new session tiles from scratch.
    setTrusted(true);
    advance(1.0);
    ASSERT_NE(delegate->session(), nullptr);
    EXPECT_EQ(window.frame(), whole);
    EXPECT_FALSE(guidanceShown());
    EXPECT_EQ(hotKeyCount(), ShortcutAction::count);
}

// MARK: Windows

TEST_F(DelegateTest, ReopeningOpensTheSettingsWhenTrustedAndTheGuidanceOtherwise) {
    launch();
    settingsWindowRecord->calls.clear();
    // The call returns false, having already opened the settings.
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_THAT(settingsWindowRecord->calls, ElementsAre("endShortcutEditing", "reload", "layer"));
    EXPECT_TRUE(desktop.shell().window("settings")->visible);
    EXPECT_FALSE(guidanceShown());

    setTrusted(false);
    // The guidance is hidden by hand first, so only the reopen can bring it back; without trust,
    // the settings window is not touched.
    desktop.shell().window("guidance")->visible = false; // closed by the user
    settingsWindowRecord->calls.clear();
    desktop.shell().reopen();
    EXPECT_TRUE(guidanceShown());
    EXPECT_THAT(settingsWindowRecord->calls, IsEmpty());
}

TEST_F(DelegateTest, WithoutASettingsWindowOpeningTheSettingsDoesNothing) {
    desktop.setTrusted(true);
    // Options with no settings window; only the minimum-size store, kept under the test directory,
    // is set.
    AppDelegate::Options bare;
    bare.minimums = MinimumSizeStore(directory / "minimum-sizes.json");
    delegate = std::make_unique<AppDelegate>(desktop.platform(), bare);
    delegate->applicationDidFinishLaunching();
    advance(0);

    EXPECT_EQ(delegate->settingsWindow(), nullptr);
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    ASSERT_TRUE(desktop.shell().chooseStatusMenuItem("openSettings"));
    EXPECT_FALSE(desktop.shell().window("settings"));
    // Nothing was shown, so the program was not activated either.
    EXPECT_FALSE(desktop.shell().isActive());
}

TEST_F(DelegateTest, TheProgramsWindowsFloatOnlyWhileItIsActive) {
    launch(false);
    auto guidance = guidanceWindow();
    ASSERT_EQ(guidance->level, 5);
    // Showing the guidance activated the program; that first activation change made the
    // settings window without showing it.
    EXPECT_EQ(settingsWindowRecord->made, 1);
    EXPECT_THAT(settingsWindowRecord->calls, ElementsAre("layer"));
    EXPECT_FALSE(desktop.shell().window("settings")->visible);

    // Deactivating drops the guidance level to 0 and sets the settings window's level again.
    // Reactivating restores level 5 without making a second settings window.
    desktop.shell().setActive(false);
    advance(0);
    EXPECT_EQ(guidance->level, 0);
    EXPECT_THAT(settingsWindowRecord->calls, ElementsAre("layer", "layer"));

    desktop.shell().setActive(true);
    advance(0);
    EXPECT_EQ(guidance->level, 5);
    EXPECT_EQ(settingsWindowRecord->made, 1);
}

TEST_F(DelegateTest, TheGuidanceButtonPromptsForAccessAndOpensTheSettingsPage) {
    launch(false);

    guidanceWindow()->openSettings();

    // The button asks the platform for trust once and opens the accessibility settings page.
    EXPECT_EQ(desktop.trustPrompts(), 1);
    EXPECT_THAT(desktop.openedURLs(),
                ElementsAre("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
}

TEST_F(DelegateTest, TheGuidanceButtonChecksAccessAgainAtOnceAndShowsItUntilTheAnswer) {
    launch(false);
    advance(0.5);
    auto guidance = guidanceWindow();
    // The count of spawned processes before the button, to show that each press starts one
    // fresh-process check.
    const auto spawned = desktop.spawns().size();

    // Still refused: the window says it is checking, then lets the user try again.
    guidance->openSettings();
    EXPECT_TRUE(guidance->checking);
    EXPECT_EQ(desktop.spawns().size(), spawned + 1);
    // The answer arrives within 0.1 s; while access is still refused, the window stays up for
    // another try.
    advance(0.1);
    EXPECT_FALSE(guidance->checking);
    EXPECT_TRUE(guidance->visible);

    // Granted meanwhile: the answer closes the window without waiting for the next poll.
    desktop.setTrusted(true);
    guidance->openSettings();
    EXPECT_TRUE(guidance->checking);
    // Now granted, the answer hides the window, and trust reads true before any regular poll.
    advance(0.1);
    EXPECT_FALSE(guidance->checking);
    EXPECT_FALSE(guidance->visible);
    EXPECT_TRUE(delegate->trust().isTrusted());
}

TEST_F(DelegateTest, NothingReachesTheDelegateOnceItIsGone) {
    auto editor = desktop.launch(editorID, "Editor");
    editor.openWindow({100, 100, 600, 400});
    launch();
    advance(1.0);
    auto guidance = guidanceWindow();

    // Destroying the delegate must disconnect every callback, since each event below would
    // otherwise reach it.
    delegate.reset();

    setStageManager(true);
    desktop.addDisplay({1440, 0, 1280, 800});
    desktop.shell().setActive(false);
    desktop.shell().reopen();
    desktop.shell().chooseMainMenuItem("openSettingsFromMenu");
    EXPECT_FALSE(desktop.hotKeys().press(35, controlOption));
    desktop.setTrusted(false);
    advance(3.0);

    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0U);
    EXPECT_FALSE(desktop.shell().window("settings")->visible);
    // The guidance window is the same one as before the reset, so nothing recreated it.
    EXPECT_EQ(guidance, guidanceWindow());
}

} // namespace
} // namespace sashwright
