/*
 * Tests how TilingState reacts when the set of displays changes, and when windows are excluded
 * from tiling or taken back in. Each test checks the frame commands that apply returns and then
 * the resulting state. twoDisplays builds the common starting point for the display tests. The
 * exclusion tests use a single main display with the default 8-point gap, so a lone tiled window
 * fills the inner area 8, 33, 1424 x 859.
 */
#include "tests/SashwrightCore/CoreTestSupport.h"

namespace sashwright {
namespace {

using namespace testing_support;

// The right display begins at x 1000, exactly where the left one ends.
const Display leftDisplay = display("left", Rect(0, 0, 1000, 800));
const Display rightDisplay = display("right", Rect(1000, 0, 1000, 800));

// A zero gap makes every expected column exactly half of 1000, which is 500 points.
TilingState twoDisplays() {
    TilingState s = stateWith({leftDisplay, rightDisplay}, Layout::columns, 0);
    s.apply(opened({1, 2}, "left"));
    s.apply(opened({3, 4}, "right"));
    return s;
}

// Every case leaves both existing areas unchanged, so apply returns no commands and all four
// windows stay known. The empty set keeps both displays. The second "left" entry with its 10 x 10
// area does not replace left's area.
TEST(DisplayChangeTest, SetsThatKeepEveryAreaLayNothingOut) {
    struct Case {
        const char* name;
        std::vector<Display> displays;
    };
    const Case cases[] = {
        {"the same set again", {leftDisplay, rightDisplay}},
        {"the same set in another order", {rightDisplay, leftDisplay}},
        {"an empty set", {}},
        {"a new, empty display", {leftDisplay, rightDisplay, display("new", Rect(2000, 0, 800, 600))}},
        {"an id listed twice", {leftDisplay, rightDisplay, display("left", Rect(0, 0, 10, 10))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilingState state = twoDisplays();
        EXPECT_TRUE(state.apply(TilingEvent::displaySetChanged(c.displays)).empty());
        EXPECT_EQ(state.order().size(), 4u);
        EXPECT_EQ(state.displays[*state.displayIndexOf("left")].windows, ids({1, 2}));
        EXPECT_EQ(state.displays[*state.displayIndexOf("left")].display.usableArea, leftDisplay.usableArea);
    }
}

// The right display vanishes, so the new one sits at index 1. It starts with the state's initial
// columns layout, not the rows layout that left was given.
TEST(DisplayChangeTest, ANewDisplayStartsWithTheInitialLayout) {
    TilingState state = twoDisplays();
    state.apply(TilingEvent::layoutChosen(Layout::rows, "left"));
    state.apply(TilingEvent::displaySetChanged({leftDisplay, display("new", Rect(2000, 0, 800, 600))}));
    EXPECT_EQ(state.displays[1].layout, Layout::columns);
    EXPECT_TRUE(state.displays[1].windows.empty());
    EXPECT_EQ(state.displays[0].layout, Layout::rows);
}

// Only right's height changes, from 800 to 700, so only windows 3 and 4 get new frames: two
// 500-wide halves that are 700 high. Right's focus mode ends while left's stays on.
TEST(DisplayChangeTest, AChangedAreaLaysOutOnlyThatDisplayAndEndsItsFocusMode) {
    TilingState state = twoDisplays();
    state.apply(TilingEvent::focusToggled(1));
    state.apply(TilingEvent::focusToggled(3));
    const std::vector<FrameCommand> commands = state.apply(
        TilingEvent::displaySetChanged({leftDisplay, display("right", Rect(1000, 0, 1000, 700))}));
    EXPECT_EQ(commands, (std::vector{command(3, 1000, 0, 500, 700), command(4, 1500, 0, 500, 700)}));
    EXPECT_EQ(state.displays[0].focusModeWindow, WindowID(1));
    EXPECT_EQ(state.displays[1].focusModeWindow, std::nullopt);
}

// Right holds four tiles, so 7 goes to the stack. Window 8 is opened with its final flag set and
// stays floating as an excluded window.
TEST(DisplayChangeTest, WindowsOfAVanishedDisplayMoveToThePrimaryDisplay) {
    TilingState state = twoDisplays();
    state.apply(opened({5, 6, 7}, "right")); // right: 3, 4, 5, 6 tiled; 7 stacked
    state.apply(TilingEvent::windowOpened(
        OpenedWindow(8, "right", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
    state.apply(TilingEvent::focusToggled(1));

    // When right vanishes, its windows fill left's free slots up to four: 3 and 4 tile next to 1
    // and 2, 5 to 7 stack, and 8 keeps floating. Left's focus mode ends.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::displaySetChanged({leftDisplay}));
    ASSERT_EQ(state.displays.size(), 1u);
    const DisplayState& primary = state.displays[0];
    EXPECT_EQ(primary.windows, ids({1, 2, 3, 4}));
    // Stacked in the order they arrived, on the last slot since no window is active.
    EXPECT_EQ(primary.stack, (std::vector<StackedWindow>{{5, 3}, {6, 3}, {7, 3}}));
    EXPECT_EQ(primary.floating, ids({8}));
    EXPECT_EQ(primary.focusModeWindow, std::nullopt);
    EXPECT_EQ(commands.size(), 7u);
    EXPECT_EQ(invariantViolations(state), "");
}

// Even when the orphans only float, the primary display is laid out again: 1 and 2 get their
// 500-wide halves although left's area never changed.
TEST(DisplayChangeTest, OnlyFloatingOrphansStillLayOutThePrimaryDisplay) {
    TilingState state = twoDisplays();
    state.apply(TilingEvent::exclusionChanged({ids({3, 4}), true, {}}));
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::displaySetChanged({leftDisplay}));
    EXPECT_EQ(state.displays[0].floating, ids({3, 4}));
    EXPECT_EQ(commands, (std::vector{command(1, 0, 0, 500, 800), command(2, 500, 0, 500, 800)}));
}

// Window 2 alone fills the inner area and its command comes first. Window 1's reported frame
// starts at x -100, so it is moved to x 0 at its reported size. Excluding 1 ends 2's focus mode.
TEST(ExclusionTest, ExcludingATiledWindow) {
    TilingState state = stateWith({display("main")});
    state.apply(opened({1, 2}));
    state.apply(TilingEvent::focusToggled(2));
    const std::vector<FrameCommand> commands = state.apply(
        TilingEvent::exclusionChanged({ids({1}), true, {{WindowID(1), Rect(-100, 33, 708, 859)}}}));
    // The re-laid-out display first, then the excluded window pulled inside the area.
    EXPECT_EQ(commands, (std::vector{command(2, 8, 33, 1424, 859), command(1, 0, 33, 708, 859)}));
    EXPECT_EQ(state.displays[0].floating, ids({1}));
    EXPECT_TRUE(state.excluded.contains(1));
    EXPECT_EQ(state.displays[0].focusModeWindow, std::nullopt);

    // Repeating the change, or excluding an unknown window, does nothing.
    const TilingState before = state;
    EXPECT_TRUE(state
                    .apply(TilingEvent::exclusionChanged(
                        {ids({1, 9}), true, {{WindowID(1), Rect(-100, 33, 708, 859)}}}))
                    .empty());
    EXPECT_EQ(state, before);
}

// A 5000-point minimum width cannot fit on a 1440-wide display, so window 1 opens floating.
// Excluding it only moves its frame from y 0 to y 25, the top of the area. Including it again
// clears the exclusion, but the window keeps floating.
TEST(ExclusionTest, ExcludingAnEvictedWindowOnlyKeepsItInside) {
    TilingState state = stateWith({display("main")});
    state.apply(TilingEvent::windowOpened(OpenedWindow(1, "main", Size{5000, 0})));
    ASSERT_EQ(state.displays[0].floating, ids({1}));
    EXPECT_EQ(
        state.apply(TilingEvent::exclusionChanged({ids({1}), true, {{WindowID(1), Rect(0, 0, 5000, 500)}}})),
        std::vector{command(1, 0, 25, 5000, 500)});
    EXPECT_TRUE(state.apply(TilingEvent::exclusionChanged({ids({1}), false, {}})).empty()); // still too wide
    EXPECT_EQ(state.displays[0].floating, ids({1}));
    EXPECT_FALSE(state.excluded.contains(1));
}

// Both windows open excluded and floating. On inclusion, 2 sits at x 0 and takes the left tile at
// x 8, while 1 sits at x 1100 and takes the right tile at x 724. The commands come in slot order.
TEST(ExclusionTest, IncludedWindowsTakeTheTilesNearestToThem) {
    TilingState state = stateWith({display("main")});
    for (const std::uint64_t w : {1, 2}) {
        state.apply(TilingEvent::windowOpened(
            OpenedWindow(w, "main", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
    }
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::exclusionChanged(
        {ids({1, 2}),
         false,
         {{WindowID(1), Rect(1100, 300, 300, 300)}, {WindowID(2), Rect(0, 300, 300, 300)}}}));
    EXPECT_EQ(commands, (std::vector{command(2, 8, 33, 708, 859), command(1, 724, 33, 708, 859)}));
    EXPECT_TRUE(state.excluded.empty());
    EXPECT_TRUE(state.displays[0].floating.empty());
}

} // namespace
} // namespace sashwright
