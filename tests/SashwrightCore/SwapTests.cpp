/*
 * Checks how windows trade places. TilingState::neighbor picks the nearest rectangle in a
 * direction, among either tiles or displays. Swap requests made by direction, by drop point or
 * toward the main slot reorder a display's windows and yield the frames to apply. Further tests
 * cover toggling focus mode, focusing stacked windows and choosing a layout, all driven through
 * state.apply on states built by the support helpers.
 */
#include "tests/SashwrightCore/CoreTestSupport.h"

namespace sashwright {
namespace {

using namespace testing_support;

TEST(NeighborTest, NearestRectangleInADirection) {
    // The three-window grid: slot 0 left, 1 top right, 2 bottom right.
    const std::vector<Rect> grid{Rect(8, 33, 708, 859), Rect(724, 33, 708, 425), Rect(724, 466, 708, 426)};
    struct Case {
        std::size_t source;
        Direction direction;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {2, Direction::up, 1},
        {1, Direction::down, 2},
        {1, Direction::left, 0},
        {2, Direction::left, 0},
        {0, Direction::right, 1}, // equal distance: the smaller top edge
        {0, Direction::left, std::nullopt},
        {1, Direction::up, std::nullopt},
        {0, Direction::down, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TilingState::neighbor(c.source, c.direction, grid, false), c.expected)
            << c.source << " " << rawValue(c.direction);
    }
}

TEST(NeighborTest, BetweenDisplaysTheLongerSharedEdgeWinsATie) {
    const std::vector<Rect> displays{Rect(0, 0, 1000, 1000), Rect(1000, 0, 500, 300),
                                     Rect(1000, 300, 500, 700)};
    // Both right-hand displays start at x = 1000. With the last argument true, the tie goes to
    // display 2, whose edge shares 700 points with display 0 against 300 for display 1. With
    // false, it goes to display 1, the one with the smaller top edge.
    EXPECT_EQ(TilingState::neighbor(0, Direction::right, displays, true), 2u);
    EXPECT_EQ(TilingState::neighbor(0, Direction::right, displays, false), 1u);
    // Rectangles that share no span across the move are never neighbours.
    const std::vector<Rect> diagonal{Rect(0, 0, 100, 100), Rect(100, 100, 100, 100)};
    EXPECT_EQ(TilingState::neighbor(0, Direction::right, diagonal, true), std::nullopt);
}

TilingState sideBySide() {
    TilingState s = stateWith({display("main")});
    s.apply(opened({1, 2}));
    return s;
}

TEST(SwapTest, NeighbourSwapsOnOneDisplay) {
    TilingState state = sideBySide();
    // Commands follow tile order, so window 2, now in the first tile, comes first.
    EXPECT_EQ(state.apply(TilingEvent::swapRequested(1, Direction::right)),
              (std::vector{command(2, 8, 33, 708, 859), command(1, 724, 33, 708, 859)}));
    EXPECT_EQ(state.displays[0].windows, ids({2, 1}));
    // Nothing lies right of the right tile and there is no other display.
    const TilingState before = state;
    EXPECT_TRUE(state.apply(TilingEvent::swapRequested(1, Direction::right)).empty());
    EXPECT_EQ(state, before);
    // With focus mode on, a failed swap still ends it.
    state.apply(TilingEvent::focusToggled(1));
    // No swap happens, yet both windows get a command as focus mode ends.
    EXPECT_EQ(state.apply(TilingEvent::swapRequested(1, Direction::right)).size(), 2u);
    EXPECT_EQ(state.displays[0].focusModeWindow, std::nullopt);
}

TEST(SwapTest, AWindowMovedPastTheEdgeJoinsTheNeighbouringDisplay) {
    TilingState state =
        stateWith({display("left", Rect(0, 0, 1000, 800)), display("right", Rect(1000, 0, 1000, 800))},
                  Layout::grid, 0);
    state.apply(opened({1, 2}, "left"));
    state.apply(opened({3}, "right"));
    state.apply(TilingEvent::focusToggled(3));
    // Window 2 has no tile to its right on "left", so it moves to "right". "left" keeps only
    // window 1, which now fills its 1000-by-800 area. "right" splits into 500-wide columns with
    // window 2 after window 3; window 2 becomes that display's active window, and the display's
    // focus mode ends.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::swapRequested(2, Direction::right));
    EXPECT_EQ(commands, (std::vector{command(1, 0, 0, 1000, 800), command(3, 1000, 0, 500, 800),
                                     command(2, 1500, 0, 500, 800)}));
    EXPECT_EQ(state.displays[1].windows, ids({3, 2}));
    EXPECT_EQ(state.displays[1].active, WindowID(2));
    EXPECT_EQ(state.displays[1].focusModeWindow, std::nullopt);
}

TEST(SwapTest, DropsExchangeWithTheTileUnderThePoint) {
    struct Case {
        const char* name;
        Point at;
        std::vector<WindowID> windows;
    };
    // Columns without a gap: tiles (0, 25, 720, 875) and (720, 25, 720, 875).
    const Case cases[] = {
        {"on the other tile", {1000, 400}, ids({2, 1})},
        {"on the shared edge, which belongs to the right tile", {720, 400}, ids({2, 1})},
        {"inside its own tile", {100, 400}, ids({1, 2})},
        {"outside every tile", {100, 10}, ids({1, 2})},
        {"on the far edge, which is outside", {1440, 400}, ids({1, 2})},
    };
    // A tile includes its left edge but not its right, so x = 720 picks the right tile and x =
    // 1440 picks none. y = 10 lies above the area, which starts at 25.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TilingState state = stateWith({display("main")}, Layout::columns, 0);
        state.apply(opened({1, 2}));
        // The display is laid out again in every case, which snaps a dragged window back.
        EXPECT_EQ(state.apply(TilingEvent::swapRequested(1, c.at)).size(), 2u);
        EXPECT_EQ(state.displays[0].windows, c.windows);
    }
}

TEST(SwapTest, MainRequests) {
    TilingState state = stateWith({display("main")});
    state.apply(opened({1}));
    // With one window and focus mode off, the request changes nothing. With focus mode on, it
    // yields one command.
    EXPECT_TRUE(state.apply(TilingEvent::mainRequested(1)).empty());
    state.apply(TilingEvent::focusToggled(1));
    EXPECT_EQ(state.apply(TilingEvent::mainRequested(1)), std::vector{command(1, 8, 33, 1424, 859)});

    state.apply(opened({2, 3}));
    // Windows open in order 1, 2, 3. The result 3, 2, 1 shows that window 3 exchanged places with
    // window 1 in slot 0 rather than pushing the others back.
    state.apply(TilingEvent::mainRequested(3));
    EXPECT_EQ(state.displays[0].windows, ids({3, 2, 1}));
    state.apply(TilingEvent::mainRequested(3)); // the main window trades places with the second
    EXPECT_EQ(state.displays[0].windows, ids({2, 3, 1}));
}

TEST(SwapTest, AStackedWindowTakesTheTileItMovesTo) {
    TilingState state = stateWith({display("main")}, Layout::columns);
    state.apply(opened({1, 2, 3, 4, 5})); // 5 shares slot 3
    // Window 5 is stacked on slot 3, the tile of window 4. Moving left, it takes slot 2, and
    // window 3, which held slot 2, is stacked on slot 3 in its place.
    state.apply(TilingEvent::swapRequested(5, Direction::left));
    EXPECT_EQ(state.displays[0].windows, ids({1, 2, 5, 4}));
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{3, 3}}));
}

TEST(SwapTest, FloatingAndUnknownWindowsCannotBeSwapped) {
    TilingState state = sideBySide();
    state.apply(TilingEvent::windowOpened(
        OpenedWindow(3, "main", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
    const TilingState before = state;
    // Window 3 floats and window 9 was never opened. Every event here is ignored for both: no
    // commands and no change of state.
    for (const TilingEvent& e :
         {TilingEvent::swapRequested(3, Direction::left), TilingEvent::mainRequested(3),
          TilingEvent::swapRequested(9, Direction::left), TilingEvent::focusToggled(3),
          TilingEvent::focusToggled(9), TilingEvent::windowFocused(3)}) {
        EXPECT_TRUE(state.apply(e).empty()) << e.caseName();
        EXPECT_EQ(state, before) << e.caseName();
    }
}

TEST(FocusTest, FocusModeTogglesOffFromAnyWindow) {
    TilingState state = sideBySide();
    state.apply(TilingEvent::focusToggled(1));
    EXPECT_EQ(state.displays[0].focusModeWindow, WindowID(1));
    // Focus mode belongs to the display, so a toggle from window 2 ends the mode set by window 1
    // instead of moving it.
    const std::vector<FrameCommand> off = state.apply(TilingEvent::focusToggled(2));
    EXPECT_EQ(state.displays[0].focusModeWindow, std::nullopt);
    EXPECT_EQ(off, (std::vector{command(1, 8, 33, 708, 859), command(2, 724, 33, 708, 859)}));
}

TEST(FocusTest, FocusingAStackedWindowMovesItToTheEndOfTheStack) {
    TilingState state = stateWith({display("main")});
    state.apply(opened({1, 2, 3, 4, 5, 6}));
    // Six windows fill four slots here, so windows 5 and 6 both stack on slot 3.
    ASSERT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{5, 3}, {6, 3}}));
    EXPECT_TRUE(state.apply(TilingEvent::windowFocused(5)).empty());
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{6, 3}, {5, 3}}));
    EXPECT_EQ(state.displays[0].active, WindowID(5));
    // The last stacked window on a vacated slot takes it over.
    state.apply(TilingEvent::windowClosed(4));
    EXPECT_EQ(state.displays[0].windows, ids({1, 2, 3, 5}));
}

TEST(LayoutChoiceTest, ChoosingALayout) {
    TilingState state = stateWith({display("main")}, Layout::grid, 8, SideFraction::threeFifths);
    state.apply(opened({1, 2, 3}));
    state.apply(TilingEvent::focusToggled(1));
    // With no fraction given, the display keeps threeFifths, and the choice ends focus mode. Three
    // fifths of the 1416 points left after three gaps is 849.6, and window 1's frame is 849 wide.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::layoutChosen(Layout::side, "main"));
    EXPECT_EQ(state.displays[0].sideFraction, SideFraction::threeFifths);
    EXPECT_EQ(state.displays[0].focusModeWindow, std::nullopt);
    EXPECT_EQ(commands.front(), command(1, 8, 33, 849, 859));

    state.apply(TilingEvent::layoutChosen(Layout::side, "main", SideFraction::twoThirds));
    EXPECT_EQ(state.displays[0].sideFraction, SideFraction::twoThirds);
    // twoThirds persists, and choosing the same layout again still lays out all three windows.
    EXPECT_EQ(state.apply(TilingEvent::layoutChosen(Layout::side, "main")).size(), 3u);

    const TilingState before = state;
    // A choice naming an unknown display is ignored.
    EXPECT_TRUE(state.apply(TilingEvent::layoutChosen(Layout::rows, "other")).empty());
    EXPECT_EQ(state, before);
}

} // namespace
} // namespace sashwright
