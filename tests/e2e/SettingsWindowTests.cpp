// The settings window on a real desktop: opened from the tray icon's menu, changed with the
// mouse and the keyboard as a user does and with a screen reader as assistive technology
// does, judged by the frames the X server reports and the preferences file.

#include "tests/e2e/EndToEndTest.h"
#include "tests/e2e/ScreenReader.h"
#include "tests/e2e/Tray.h"

#include "SashwrightStore/ShortcutBindings.h"
#include "TestWindowsProtocol/TestWindowsChannel.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

// The program's default combination for an action on X11.
KeyCombo x11Default(const ShortcutAction& action) {
    return ShortcutBindings::x11Defaults()[action.index().value_or(0)];
}

// xdotool's name for a combination, e.g. "ctrl+alt+2".
std::string xdotoolKeys(const KeyCombo& combo) {
    static const std::map<int, std::string> keys = {
        {0, "a"},  {1, "s"},  {2, "d"},      {3, "f"},       {4, "h"},       {5, "g"},      {6, "z"},
        {7, "x"},  {8, "c"},  {9, "v"},      {11, "b"},      {12, "q"},      {13, "w"},     {14, "e"},
        {15, "r"}, {16, "y"}, {17, "t"},     {18, "1"},      {19, "2"},      {20, "3"},     {21, "4"},
        {22, "6"}, {23, "5"}, {25, "9"},     {26, "7"},      {28, "8"},      {29, "0"},     {31, "o"},
        {32, "u"}, {34, "i"}, {35, "p"},     {36, "Return"}, {37, "l"},      {38, "j"},     {40, "k"},
        {45, "n"}, {46, "m"}, {49, "space"}, {123, "Left"},  {124, "Right"}, {125, "Down"}, {126, "Up"},
    };
    std::string text;
    if (combo.modifiers.contains(ShortcutModifiers::control)) {
        text += "ctrl+";
    }
    if (combo.modifiers.contains(ShortcutModifiers::option)) {
        text += "alt+";
    }
    if (combo.modifiers.contains(ShortcutModifiers::shift)) {
        text += "shift+";
    }
    if (combo.modifiers.contains(ShortcutModifiers::command)) {
        text += "super+";
    }
    const auto key = keys.find(combo.keyCode);
    return text + (key != keys.end() ? key->second : "?");
}

class SettingsWindowTest : public EndToEndTest {
protected:
    bool startsProgramAtOnce() const override { return false; }

    void SetUp() override {
        if (!programInstalled("tint2")) {
            GTEST_SKIP() << "tint2 is needed (scripts/setup installs it)";
        }
        if (auto missing = ScreenReader::missingTools()) {
            GTEST_SKIP() << *missing;
        }
        EndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        std::string whyNot;
        reader = ScreenReader::start(*desktop, &whyNot);
        ASSERT_TRUE(reader) << whyNot;

        ASSERT_TRUE(startTrayPanel(*desktop));

#ifdef SASHWRIGHT_EXECUTABLE
        ChildOptions options;
        options.arguments = {SASHWRIGHT_EXECUTABLE};
        options.environment = reader->environment();
        options.environment.push_back("QT_QPA_PLATFORM=xcb");
        options.environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        program = desktop->launch(options, "sashwright");
        ASSERT_TRUE(program) << "sashwright did not start";
        ASSERT_TRUE(expectLogLine("start: trusted=true", 15));
#endif
    }

    // ---- the tray and the settings window ----------------------------------------------------

    // The tray icon's window, once the panel has embedded it: the program's small window
    // inside the panel.
    std::optional<XFrame> trayIcon() {
        std::optional<XFrame> icon;
        eventually(
            [&] {
                icon = embeddedTrayIcon(*desktop, *x);
                return icon.has_value();
            },
            patience);
        return icon;
    }

    // Clicks the tray icon and chooses "Settings…" in its menu with the keyboard (the item
    // above the last, "Quit"), then waits until the settings window is on the screen and a
    // screen reader can read it.
    void openSettingsFromTray() {
        const auto icon = trayIcon();
        ASSERT_TRUE(icon) << "the tray icon was never embedded in the panel";
        // A click that arrives while the panel is still embedding the icon is lost: click
        // again until the menu shows. A busy machine can be slow to show it, so each try waits
        // twice as long as the last.
        bool shown = false;
        for (double wait = 2; !shown && wait <= startupPatience; wait *= 2) {
            xdotool({"mousemove", std::to_string(icon->x + icon->width / 2),
                     std::to_string(icon->y + icon->height / 2), "click", "1"});
            shown = eventually([&] { return trayMenuShown(*desktop, *x); }, wait);
        }
        ASSERT_TRUE(shown) << "the tray menu did not open";
        key("Up");
        key("Up");
        key("Return");
        ASSERT_TRUE(settingsWindow()) << "no settings window on the display";
        ASSERT_TRUE(reader->waitFor("Section", "")) << "a screen reader cannot see the settings window";
    }

    // The settings window as the window manager manages it.
    std::optional<xcb_window_t> settingsWindow() {
        std::optional<xcb_window_t> found;
        eventually(
            [&] {
                for (xcb_window_t window : x->clients()) {
                    if (x->title(window) == "Sashwright Settings") {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            patience);
        return found;
    }

    // Clicks the middle of an element a screen reader finds.
    void click(const std::string& name, const std::string& role) {
        auto element = reader->waitFor(name, role);
        ASSERT_TRUE(element) << "nothing showing named \"" << name << "\" (" << role << ")";
        const auto [cx, cy] = ScreenReader::centre(*element);
        xdotool({"mousemove", std::to_string(cx), std::to_string(cy), "click", "1"});
    }

    nlohmann::json preferences() {
        auto stored = nlohmann::json::parse(contents(preferencesFile()), nullptr, false);
        return stored.is_object() ? stored : nlohmann::json::object();
    }

    std::unique_ptr<ScreenReader> reader;
};

TEST_F(SettingsWindowTest, SettingsFromTheTrayMenuOpensTheCentredWindowAndCtrlWClosesIt) {
    openSettingsFromTray();
    const auto window = settingsWindow();
    ASSERT_TRUE(window);
    const auto frame = x->frame(*window);
    ASSERT_TRUE(frame);
    // Centred on the screen.
    EXPECT_NEAR(frame->x + frame->width / 2, desktop->width() / 2, 20);
    EXPECT_NEAR(frame->y + frame->height / 2, desktop->height() / 2, 40);

    // Closed with the window's own key and opened again: it comes back where it was, not
    // centred anew.
    xdotool({"mousemove", "100", "100"});
    key("ctrl+w");
    ASSERT_TRUE(eventually([&] { return !ScreenReader::find(reader->tree(), "Section").has_value(); }, patience))
        << "Ctrl+W did not close the settings window";
    openSettingsFromTray();
    const auto reopened = settingsWindow();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(x->frame(*reopened), frame);
}

TEST_F(SettingsWindowTest, ASecondStartOpensTheSettingsWindow) {
#ifdef SASHWRIGHT_EXECUTABLE
    ChildOptions options;
    options.arguments = {SASHWRIGHT_EXECUTABLE};
    options.environment = reader->environment();
    options.environment.push_back("QT_QPA_PLATFORM=xcb");
    ChildProcess* second = desktop->launch(options, "second-start");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->wait(20), 0) << contents(desktop->directory() / "second-start.log");
    ASSERT_TRUE(settingsWindow()) << "the running copy opened no settings window";
    EXPECT_TRUE(reader->waitFor("Section", "")) << "a screen reader cannot see the settings window";
    EXPECT_TRUE(program->running());
#endif
}

TEST_F(SettingsWindowTest, DraggingTheGapSliderRetilesWhenTheKnobIsLetGo) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
    openSettingsFromTray();

    const auto slider = reader->waitFor("Gap", "slider");
    ASSERT_TRUE(slider);
    EXPECT_EQ((*slider)["value"], 8);
    const auto& e = (*slider)["extents"];
    // The knob (14 points) travels the slider's width less its own over 0…40.
    const auto knob = [&](int gap) {
        return std::to_string(e[0].get<int>() + 7 + (e[2].get<int>() - 14) * gap / 40);
    };
    const std::string y = std::to_string(e[1].get<int>() + e[3].get<int>() / 2);
    xdotool({"mousemove", knob(8), y, "mousedown", "1"});
    for (int gap : {11, 14, 17}) {
        xdotool({"mousemove", knob(gap), y});
    }
    // Held: nothing is stored and nothing moves.
    ASSERT_TRUE(reader->waitFor("Gap", "slider", [](const nlohmann::json& node) {
        return node["value"] == 17;
    })) << "the knob did not follow the pointer";
    EXPECT_FALSE(preferences().contains("gap")) << contents(preferencesFile());
    EXPECT_TRUE(framesStay({{w1, tiles::left}, {w2, tiles::right}}, 0.5));

    xdotool({"mousemove", knob(20), y, "mouseup", "1"});
    // A gap of 20: two columns of (1600 - 3 × 20) / 2 = 770.
    EXPECT_TRUE(expectFrames({{w1, {20, 20, 770, 960}}, {w2, {810, 20, 770, 960}}}));
    EXPECT_EQ(preferences().value("gap", 0), 20) << contents(preferencesFile());
}

TEST_F(SettingsWindowTest, AShortcutRecordedInTheWindowWorksOnTheKeyboard) {
    const std::string gridKeys = xdotoolKeys(x11Default(ShortcutAction::chooseLayout(Layout::grid)));
    const std::string columnsKeys = xdotoolKeys(x11Default(ShortcutAction::chooseLayout(Layout::columns)));
    // Held by no action and by nothing else on this desktop.
    const KeyCombo recorded{5, ShortcutModifiers::control | ShortcutModifiers::option}; // G

    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const std::int64_t w3 = open();
    const std::initializer_list<std::pair<std::int64_t, XFrame>> gridFrames = {
        {w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}};
    const std::initializer_list<std::pair<std::int64_t, XFrame>> columnFrames = {
        {w1, {8, 8, 522, 984}}, {w2, {538, 8, 522, 984}}, {w3, {1068, 8, 524, 984}}};
    ASSERT_TRUE(expectFrames(gridFrames));

    openSettingsFromTray();
    click("Shortcuts", "radio button");
    click("Grid shortcut", "push button");
    ASSERT_TRUE(reader->waitFor("Grid shortcut", "push button", [](const nlohmann::json& node) {
        return node.value("description", "").rfind("Recording", 0) == 0;
    })) << "the field did not start recording";

    // While recording, the program's own shortcuts are the recorder's: Columns' keys propose
    // a swap instead of laying the windows out.
    key(columnsKeys);
    ASSERT_TRUE(reader->waitFor("Swap", "push button")) << "no warning with Swap";
    EXPECT_TRUE(framesStay(gridFrames, 0.5));
    key("Escape");
    ASSERT_TRUE(eventually([&] { return !reader->find(reader->tree(), "Swap").has_value(); }, patience));

    click("Grid shortcut", "push button");
    ASSERT_TRUE(reader->waitFor("Grid shortcut", "push button", [](const nlohmann::json& node) {
        return node.value("description", "").rfind("Recording", 0) == 0;
    }));
    key(xdotoolKeys(recorded));
    ASSERT_TRUE(eventually(
        [&] {
            const auto stored = preferences();
            return stored.contains("shortcuts") &&
                   stored["shortcuts"].value("grid", "") == recorded.storedValue();
        },
        patience))
        << contents(preferencesFile());

    // The new combination lays the windows out; the old one no longer does.
    act(Action::focus, w1);
    key(columnsKeys);
    ASSERT_TRUE(expectFrames(columnFrames));
    key(gridKeys);
    EXPECT_TRUE(framesStay(columnFrames, 0.5));
    key(xdotoolKeys(recorded));
    EXPECT_TRUE(expectFrames(gridFrames));
}

TEST_F(SettingsWindowTest, AScreenReaderFindsAndOperatesEveryControl) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
    // A minimum size learned in an earlier run. (A window that states its minimum teaches
    // nothing: the layout makes room for it from the start.)
    std::filesystem::create_directories(learnedSizesFile().parent_path());
    std::ofstream(learnedSizesFile()) << nlohmann::json{
        {"version", 1},
        {"apps",
         {{testWindowsApp, {{"width", 1010}, {"height", 0}, {"name", TestWindowsChannel::displayName}}}}}};

    const std::string learnedClear = "Clear minimum size for " + std::string(TestWindowsChannel::displayName);
    openSettingsFromTray();
    const auto tree = reader->tree();
    const auto section = ScreenReader::find(tree, "Section");
    ASSERT_TRUE(section);
    ASSERT_TRUE(ScreenReader::find((*section)["children"], "General", "radio button"));
    EXPECT_TRUE(ScreenReader::hasState(*ScreenReader::find((*section)["children"], "General", "radio button"),
                                       "checked"));
    ASSERT_TRUE(ScreenReader::find((*section)["children"], "Shortcuts", "radio button"));
    ASSERT_TRUE(ScreenReader::find(tree, "Tiling", "heading"));
    const auto gap = ScreenReader::find(tree, "Gap", "slider");
    ASSERT_TRUE(gap);
    EXPECT_EQ((*gap)["value"], 8);
    EXPECT_EQ((*gap)["description"], "8 points");
    ASSERT_TRUE(ScreenReader::find(tree, "Active-window border", "check box"));
    EXPECT_FALSE(ScreenReader::find(tree, "Reset border color to brass"))
        << "shown while the colour is brass";
    const auto well = ScreenReader::find(tree, "Border color", "push button");
    ASSERT_TRUE(well);
    EXPECT_FALSE(ScreenReader::hasState(*well, "enabled")) << "the colour row is off while the border is";
    ASSERT_TRUE(ScreenReader::find(tree, "Appearance", ""));
    const auto clear = ScreenReader::find(tree, learnedClear, "push button");
    ASSERT_TRUE(clear) << tree.dump(1);

    // Operated the way a screen reader does: the gap, the border, the colour's reset arrow,
    // a learned size, the tab.
    ASSERT_TRUE(reader->setValue("Gap", "slider", 12)) << reader->lastReply().dump();
    // The first tile now starts 12 points in; its width depends on the learned minimum beside it.
    EXPECT_TRUE(eventually(
        [&] {
            const auto moved = frame(w1);
            return moved && moved->x == 12 && moved->y == 12 && moved->height == 976;
        },
        patience))
        << describeDesktop();
    EXPECT_EQ(preferences().value("gap", 0), 12);

    ASSERT_TRUE(reader->act("Active-window border", "check box", "Toggle")) << reader->lastReply().dump();
    ASSERT_TRUE(eventually([&] { return preferences().value("border", "") == "active"; }, patience));
    ASSERT_TRUE(reader->waitFor("Border color", "push button", [](const nlohmann::json& node) {
        return ScreenReader::hasState(node, "enabled");
    }));
    // The outline comes up around the focused tile: the program's click-through window over
    // that window's frame.
    act(Action::focus, w1);
    EXPECT_TRUE(eventually(
        [&] {
            for (xcb_window_t window : programTopLevels(*desktop, *x)) {
                if (viewable(*desktop, window, true) && x->frame(window) == frame(w1)) {
                    return true;
                }
            }
            return false;
        },
        patience))
        << "no border around the focused tile\n"
        << describeDesktop();

    // A colour set by hand shows the reset arrow; the arrow puts brass back and goes again.
    auto stored = preferences();
    stored["borderColor"] = "#336699";
    std::ofstream(preferencesFile()) << stored.dump(2);
    ASSERT_TRUE(reader->waitFor("Reset border color to brass", "push button")) << "no reset arrow";
    ASSERT_TRUE(reader->act("Reset border color to brass", "push button", "Press"));
    ASSERT_TRUE(eventually([&] { return !preferences().contains("borderColor"); }, patience))
        << contents(preferencesFile());
    ASSERT_TRUE(
        eventually([&] { return !ScreenReader::find(reader->tree(), "Reset border color to brass"); }, patience));

    ASSERT_TRUE(reader->act(learnedClear, "push button", "Press"));
    EXPECT_TRUE(eventually(
        [&] { return contents(learnedSizesFile()).find(testWindowsApp) == std::string::npos; }, patience))
        << contents(learnedSizesFile());
    EXPECT_TRUE(reader->waitFor("None yet", ""));

    ASSERT_TRUE(reader->act("Shortcuts", "radio button", "Toggle")) << reader->lastReply().dump();
    const auto grid = reader->waitFor("Grid shortcut", "push button");
    ASSERT_TRUE(grid);
    // The screen reader hears the keys as a Linux desktop names them.
    EXPECT_EQ((*grid)["description"], "Control Alt Super 1");
    EXPECT_TRUE(ScreenReader::find(reader->tree(), "Pause tiling shortcut", "push button"));
}

} // namespace
} // namespace sashwright::testing
