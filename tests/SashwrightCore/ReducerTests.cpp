/*
 * Checks the tiling reducer. Tests build a TilingState with the support helpers and drive it in
 * one of two ways: state.apply changes the state in place and returns frame commands, while
 * TilingCore::handle returns a TilingResult holding a new state and commands and leaves its input
 * alone. The table test first runs the setup events, then compares only the commands of the final
 * event and checks the resulting state for invariant violations. The other tests cover focus mode,
 * building a state from displays, pausing, command order, settings changes, state queries, and
 * purity with hashing.
 */
#include "tests/SashwrightCore/CoreTestSupport.h"

namespace sashwright {
namespace {

using namespace testing_support;

// One reducer scenario: a starting state, events that set it up (their commands are not
// checked), and the event under test with the commands it must yield.
struct ReducerCase {
    const char* name;
    // A factory rather than a state, so each case starts fresh and no earlier case can have
    // changed it.
    std::function<TilingState()> initial;
    std::vector<TilingEvent> setup;
    TilingEvent event;
    std::vector<FrameCommand> expected;
};

// The frames below imply that "main" has the usable area (0, 25, 1440, 875). With no gap, a lone
// window gets exactly that area, and with the gap of 8 it gets (8, 33, 1424, 859), the area inset
// by 8 on every side.
TilingState oneDisplay() {
    return stateWith({display("main")});
}

TilingState twoWindows() {
    TilingState s = oneDisplay();
    s.apply(opened({1, 2}));
    return s;
}

TEST(ReducerTest, CommandsOfEachEvent) {
    // Two columns with gap 8 leave 1440 - 24 = 1416 of width, so each tile is 708 wide and the
    // second starts at 8 + 708 + 8 = 724. With three windows, the right column splits 875 - 24 =
    // 851 into heights 425 and 426, and the lower one starts at 33 + 425 + 8 = 466.
    const ReducerCase cases[] = {
        {"two windows open side by side",
         oneDisplay,
         {},
         opened({1, 2}),
         {command(1, 8, 33, 708, 859), command(2, 724, 33, 708, 859)}},
        {"closing one lets the other fill the display",
         twoWindows,
         {},
         TilingEvent::windowClosed(1),
         {command(2, 8, 33, 1424, 859)}},
        {"a gap of 0 uses the whole area",
         twoWindows,
         {TilingEvent::windowClosed(1)},
         TilingEvent::settingsChanged({0}),
         {command(2, 0, 25, 1440, 875)}},
        {"the same gap changes nothing", twoWindows, {}, TilingEvent::settingsChanged({8}), {}},
        {"resuming when not paused changes nothing", twoWindows, {}, TilingEvent::pauseChanged(false), {}},
        {"pausing yields no commands", twoWindows, {}, TilingEvent::pauseChanged(true), {}},
        {"opening while paused yields no commands",
         twoWindows,
         {TilingEvent::pauseChanged(true)},
         TilingEvent::windowOpened(3, "main"),
         {}},
        {"resuming lays out every display, new windows included",
         twoWindows,
         {TilingEvent::pauseChanged(true), TilingEvent::windowOpened(3, "main")},
         TilingEvent::pauseChanged(false),
         {command(1, 8, 33, 708, 859), command(2, 724, 33, 708, 425), command(3, 724, 466, 708, 426)}},
        {"focusing yields no commands", twoWindows, {}, TilingEvent::windowFocused(2), {}},
        {"focus mode gives the window the whole area less the gap",
         twoWindows,
         {},
         TilingEvent::focusToggled(1),
         {command(1, 8, 33, 1424, 859), command(2, 724, 33, 708, 859)}},
        {"a maximum caps the frame at the tile's corner",
         [] {
             // A height of 0 leaves that dimension unlimited, so the frame keeps the tile's
             // top-left corner and its full 859 height but narrows from 1424 to 600.
             TilingState s = oneDisplay();
             s.maximums.insert_or_assign(1, Size{600, 0});
             return s;
         },
         {},
         opened({1}),
         {command(1, 8, 33, 600, 859)}},
    };
    for (const ReducerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TilingState state = c.initial();
        for (const TilingEvent& e : c.setup) {
            state.apply(e);
        }
        // handle rather than apply, so the event under test cannot alter the state that the setup
        // produced.
        const TilingResult result = TilingCore::handle(c.event, state);
        EXPECT_EQ(result.commands, c.expected);
        EXPECT_EQ(invariantViolations(result.state), "");
    }
}

TEST(ReducerTest, FocusModeFrameOnAnOddArea) {
    TilingState state = stateWith({display("main", Rect(0, 25, 1000, 800))}, Layout::columns, 10);
    state.apply(opened({1, 2}));
    // Window 1 fills the area less the gap of 10. Window 2 still gets a command, with the frame of
    // its ordinary tile.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::focusToggled(1));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], command(1, 10, 35, 980, 780));
    EXPECT_EQ(commands[1].frame, state.tiles(0)[1]);
}

TEST(ReducerTest, ConstructionKeepsTheFirstDisplayOfEachId) {
    const TilingState state =
        stateWith({display("a", Rect(0, 0, 100, 100)), display("a", Rect(100, 0, 100, 100)),
                   display("b", Rect(200, 0, 100, 100))},
                  Layout::side, 8, SideFraction::twoThirds);
    // The second display with id "a" is dropped, so "b" sits at index 1. The layout and fraction
    // passed to stateWith become each display's starting values and initialLayout.
    ASSERT_EQ(state.displays.size(), 2u);
    EXPECT_EQ(state.displays[0].display.usableArea, Rect(0, 0, 100, 100));
    EXPECT_EQ(state.displays[1].display.id, DisplayID("b"));
    EXPECT_EQ(state.displays[1].layout, Layout::side);
    EXPECT_EQ(state.displays[1].sideFraction, SideFraction::twoThirds);
    EXPECT_EQ(state.initialLayout, Layout::side);
    EXPECT_FALSE(state.paused);
}

TEST(ReducerTest, SwapAndFocusToggleWhilePausedLeaveTheStateAlone) {
    TilingState state = twoWindows();
    state.apply(TilingEvent::focusToggled(2));
    state.apply(TilingEvent::windowFocused(1));
    state.apply(TilingEvent::pauseChanged(true));
    // Focus mode and an active window are set before pausing. Even so, no request here yields a
    // command or changes the state.
    for (const TilingEvent& e :
         {TilingEvent::swapRequested(1, Direction::right), TilingEvent::mainRequested(2),
          TilingEvent::swapRequested(1, Point{900, 300}), TilingEvent::focusToggled(2)}) {
        const TilingResult result = TilingCore::handle(e, state);
        EXPECT_EQ(result.state, state) << e.caseName();
        EXPECT_TRUE(result.commands.empty());
    }
}

TEST(ReducerTest, WhilePausedTheModelStillChanges) {
    TilingState state = twoWindows();
    state.apply(TilingEvent::pauseChanged(true));
    // Unlike those requests, layout choices and closes still update the model while paused; only
    // the commands are withheld.
    EXPECT_TRUE(state.apply(TilingEvent::layoutChosen(Layout::rows, "main")).empty());
    EXPECT_TRUE(state.apply(TilingEvent::windowClosed(2)).empty());
    EXPECT_EQ(state.displays[0].layout, Layout::rows);
    EXPECT_EQ(state.displays[0].windows, ids({1}));
}

TEST(ReducerTest, CommandsAreOrderedByDisplayThenTilesThenStack) {
    TilingState state =
        stateWith({display("left", Rect(0, 0, 1000, 800)), display("right", Rect(1000, 0, 1000, 800))},
                  Layout::columns, 0);
    state.apply(opened({1, 2, 3, 4, 5}, "right"));
    state.apply(opened({6}, "left"));
    // A gap change lays out every display. Window 6 comes first because "left" is display 0, and
    // window 5 comes last because five windows in columns leave it stacked.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::settingsChanged({2}));
    std::vector<WindowID> order;
    for (const FrameCommand& c : commands) {
        order.push_back(c.window);
    }
    EXPECT_EQ(order, ids({6, 1, 2, 3, 4, 5}));
    EXPECT_EQ(state.order(), ids({6, 1, 2, 3, 4, 5}));
}

TEST(ReducerTest, SettingsChangeSkipsDisplaysWithoutTiles) {
    TilingState state = stateWith(
        {display("a", Rect(0, 0, 1000, 800)), display("b", Rect(1000, 0, 1000, 800))}, Layout::grid, 0);
    state.apply(opened({1}, "b"));
    // Display "a" holds nothing and gets no command. Window 1 fills "b" inset by 10: x = 1000 +
    // 10, and the size is 1000 - 20 by 800 - 20.
    EXPECT_EQ(state.apply(TilingEvent::settingsChanged({10})), std::vector{command(1, 1010, 10, 980, 780)});
}

TEST(ReducerTest, QueriesOfTheState) {
    TilingState state =
        stateWith({display("a", Rect(0, 0, 1000, 800)), display("b", Rect(1000, 0, 1000, 800))});
    state.apply(opened({1, 2, 3, 4, 5}, "b"));
    // The final true excludes window 6, so it floats: it belongs to "a" and appears in order(),
    // yet holds no tile.
    state.apply(TilingEvent::windowOpened(
        OpenedWindow(6, "a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
    EXPECT_TRUE(state.holdsTile(1));
    EXPECT_TRUE(state.holdsTile(5));  // stacked
    EXPECT_FALSE(state.holdsTile(6)); // floating
    EXPECT_FALSE(state.holdsTile(7));
    EXPECT_EQ(state.displayIndexContaining(5), 1u);
    EXPECT_EQ(state.displayIndexContaining(6), 0u);
    EXPECT_EQ(state.displayIndexContaining(7), std::nullopt);
    EXPECT_EQ(state.displayIndexOf("b"), 1u);
    // Display lookup is case-sensitive.
    EXPECT_EQ(state.displayIndexOf("B"), std::nullopt);
    EXPECT_EQ(state.order(), ids({6, 1, 2, 3, 4, 5}));
}

TEST(ReducerTest, HandleIsPureAndStatesHashByValue) {
    const TilingState before = twoWindows();
    const TilingState copy = before;
    const TilingResult first = TilingCore::handle(TilingEvent::swapRequested(1, Direction::right), before);
    const TilingResult second = TilingCore::handle(TilingEvent::swapRequested(1, Direction::right), before);
    // handle must leave its input unchanged, give equal results for equal input, and produce
    // states that hash equally. The swap must also really change the state.
    EXPECT_EQ(before, copy);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<TilingState>{}(first.state), std::hash<TilingState>{}(second.state));
    EXPECT_NE(first.state, before);
}

} // namespace
} // namespace sashwright
