// The default global shortcuts typed on the keyboard (XTEST through xdotool): Control+Alt+Super
// with a digit chooses a layout, with an arrow swaps, with Return makes the focused window the
// main one, with Z toggles focus mode and with P pauses tiling. openbox keeps its own key
// bindings as shipped.

#include "tests/e2e/EndToEndTest.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

class ShortcutTest : public EndToEndTest {};

TEST_F(ShortcutTest, LayoutShortcutsChangeTheLayout) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const std::int64_t w3 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));
    EXPECT_TRUE(logLines("could not register shortcut").empty())
        << "openbox as shipped holds none of the defaults:\n"
        << programLog();

    // Three columns share 1568 points: 522, 522 and the remainder 524.
    key("ctrl+alt+super+2");
    ASSERT_TRUE(expectFrames({{w1, {8, 8, 522, 984}}, {w2, {538, 8, 522, 984}}, {w3, {1068, 8, 524, 984}}}));
    // Three rows share 968: 322, 322, 324.
    key("ctrl+alt+super+3");
    ASSERT_TRUE(
        expectFrames({{w1, {8, 8, 1584, 322}}, {w2, {8, 338, 1584, 322}}, {w3, {8, 668, 1584, 324}}}));
    key("ctrl+alt+super+1");
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));

    // The choice is the display's stored preference.
    key("ctrl+alt+super+2");
    ASSERT_TRUE(expectFrames({{w1, {8, 8, 522, 984}}, {w2, {538, 8, 522, 984}}, {w3, {1068, 8, 524, 984}}}));
    EXPECT_TRUE(
        eventually([&] { return contents(preferencesFile()).find("\"columns\"") != std::string::npos; }, patience))
        << contents(preferencesFile());
}

TEST_F(ShortcutTest, SwapMakeMainAndFocusModeActOnTheFocusedWindow) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));

    act(Action::focus, w1);
    key("ctrl+alt+super+Right");
    ASSERT_TRUE(expectFrames({{w1, tiles::right}, {w2, tiles::left}}));

    // w1 is focused and now second: making it main brings it back to the first tile.
    act(Action::focus, w1);
    key("ctrl+alt+super+Return");
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));

    // Focus mode shows the focused window over the whole area; the others keep their tiles.
    act(Action::focus, w2);
    key("ctrl+alt+super+z");
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::full}}));
    key("ctrl+alt+super+z");
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
}

TEST_F(ShortcutTest, AShortcutActsOnTheWindowFocusedJustBeforeIt) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
    ASSERT_TRUE(writesStop(0.5));

    // A click on w1 and the shortcut at once: while the program is busy (stopped here), both
    // reach it in one go. The swap must move w1, not the window focused before.
    ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
    act(Action::focus, w1);
    // The click has landed once the window manager names w1 active; the shortcut comes after.
    ASSERT_TRUE(eventually([&] { return x->activeWindow() == xid(w1); }, patience));
    key("ctrl+alt+super+Right");
    ASSERT_EQ(::kill(program->pid(), SIGCONT), 0);
    EXPECT_TRUE(expectFrames({{w1, tiles::right}, {w2, tiles::left}}));
}

TEST_F(ShortcutTest, PauseStopsAllWritesAndResumingTilesEverything) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));

    key("ctrl+alt+super+p");
    // The pause is mirrored in the preferences as soon as it takes effect.
    ASSERT_TRUE(eventually(
        [&] {
            const auto stored = nlohmann::json::parse(contents(preferencesFile()), nullptr, false);
            return stored.is_object() && stored.value("paused", false) == true;
        },
        patience))
        << "no pause in " << preferencesFile() << ":\n"
        << contents(preferencesFile());

    // While paused: a window moved by hand stays, a new window stays where it opened, and
    // nothing is written even after the program has registered the new window.
    const std::size_t placedBefore = logLines("placed ").size();
    const XFrame moved{300, 300, 400, 300};
    act(Action::move, w1, TestWindowFrame{300, 300, 400, 300});
    const std::int64_t w3 = open();
    const auto opened = frame(w3);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(expectLogLine("tiling w3"));
    EXPECT_TRUE(framesStay({{w1, moved}, {w2, tiles::right}, {w3, *opened}}, 1.5));
    EXPECT_EQ(logLines("placed ").size(), placedBefore) << programLog();

    key("ctrl+alt+super+p");
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));
}

} // namespace
} // namespace sashwright::testing
