/*
 * Tests how the tiling core admits and removes windows. On one display, a window is either tiled
 * in an ordered slot, stacked on a slot, or floating. Admission covers duplicate and excluded
 * windows, unknown displays, the size limits that are believed, choosing the nearest free slot,
 * stacking once the slots are full, and laying the display out again after a tiled window closes.
 */
#include "tests/SashwrightCore/CoreTestSupport.h"

#include <algorithm>
#include <array>

namespace sashwright {
namespace {

using namespace testing_support;

TEST(DisplayStateTest, RemovePromotesAStackedWindowIntoTheVacatedSlot) {
    struct Case {
        const char* name;
        std::vector<StackedWindow> stack;
        std::uint64_t removed;
        std::vector<WindowID> windows;
        std::vector<StackedWindow> remainingStack;
    };
    // A stacked window is {id, slot}. When window 2 leaves slot 1, the last window stacked on slot
    // 1 takes the slot; otherwise the first stacked window of any slot does; otherwise the later
    // slots move down one. Floating windows are never touched.
    const Case cases[] = {
        {"last window stacked on the slot takes it", {{5, 1}, {6, 1}}, 2, ids({1, 6, 3, 4}), {{5, 1}}},
        {"else the first stacked window of any slot", {{5, 3}}, 2, ids({1, 5, 3, 4}), {}},
        {"without a stack the later slots move down", {}, 2, ids({1, 3, 4}), {}},
        {"removing a stacked window leaves the slots", {{5, 3}, {6, 0}}, 5, ids({1, 2, 3, 4}), {{6, 0}}},
        {"an unknown window changes nothing", {{5, 3}}, 9, ids({1, 2, 3, 4}), {{5, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayState d;
        d.windows = ids({1, 2, 3, 4});
        d.stack = c.stack;
        d.floating = ids({7});
        d.remove(c.removed);
        EXPECT_EQ(d.windows, c.windows);
        EXPECT_EQ(d.stack, c.remainingStack);
        EXPECT_EQ(d.floating, ids({7}));
    }
}

TEST(DisplayStateTest, RemoveClearsActiveAndFocusModeOfTheWindowOnly) {
    DisplayState d;
    d.windows = ids({1, 2});
    d.active = WindowID(1);
    d.focusModeWindow = WindowID(2);
    // active is cleared only when the removed window is the active one, and the focus-mode window
    // only when it is the removed one.
    d.remove(1);
    EXPECT_EQ(d.active, std::nullopt);
    EXPECT_EQ(d.focusModeWindow, WindowID(2));
    d.remove(2);
    EXPECT_EQ(d.focusModeWindow, std::nullopt);
}

TEST(DisplayStateTest, SlotAndAllWindows) {
    DisplayState d;
    d.windows = ids({1, 2});
    d.stack = {{3, 1}, {4, 0}};
    d.floating = ids({5});
    // allWindows() lists the slot windows, then the stacked ones in stack order, and leaves
    // floating windows out. slot() gives a stacked window the slot it sits on.
    EXPECT_EQ(d.allWindows(), ids({1, 2, 3, 4}));
    EXPECT_EQ(d.slot(2), 1);
    EXPECT_EQ(d.slot(4), 0);
    EXPECT_EQ(d.slot(5), std::nullopt);
}

TEST(AdmissionTest, EachWindowIsOpenedOnce) {
    TilingState state = stateWith({display("main")});
    // A duplicate ID within one event is opened once.
    state.apply(opened({1, 1, 2}));
    EXPECT_EQ(state.displays[0].windows, ids({1, 2}));
    EXPECT_TRUE(state.apply(opened({1})).empty());

    state.apply(TilingEvent::windowOpened(
        OpenedWindow(3, "main", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
    const TilingState before = state;
    EXPECT_TRUE(state.apply(opened({3})).empty());
    EXPECT_EQ(state, before);
}

TEST(AdmissionTest, WindowsOnUnknownDisplaysAreNotManaged) {
    TilingState state = stateWith({display("main")});
    // A window on a display the core does not know is never managed, and closing it later produces
    // no command.
    EXPECT_TRUE(state.apply(opened({1}, "elsewhere")).empty());
    EXPECT_EQ(state.displayIndexContaining(1), std::nullopt);
    EXPECT_TRUE(state.apply(TilingEvent::windowClosed(1)).empty());
}

TEST(AdmissionTest, ExcludedWindowsFloatWithoutBeingMoved) {
    TilingState state = stateWith({display("main")});
    state.apply(opened({1}));
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::windowOpened(
        OpenedWindow(2, "main", std::nullopt, std::nullopt, std::nullopt, Rect(-50, 0, 300, 200), true)));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(state.displays[0].floating, ids({2}));
    EXPECT_TRUE(state.excluded.contains(2));
}

TEST(AdmissionTest, ReportedLimitsAreBelievedOnlyWhenTheWindowAgrees) {
    struct Case {
        std::optional<Size> minimum;
        std::optional<Size> maximum;
        std::optional<Size> size;
        bool keepsMinimum;
        bool keepsMaximum;
    };
    // A reported minimum width of 900 is believed when the size is 897 or the size is unknown, but
    // not at 800. A maximum of 500 is believed at 504 or when the size is unknown, but not at 505.
    const Case cases[] = {
        {Size{900, 600}, std::nullopt, Size{800, 600}, false, false},
        {Size{900, 600}, std::nullopt, Size{897, 600}, true, false},
        {Size{900, 600}, std::nullopt, std::nullopt, true, false},
        {std::nullopt, Size{500, 0}, Size{505, 900}, false, false},
        {std::nullopt, Size{500, 0}, Size{504, 900}, false, true},
        {std::nullopt, Size{500, 0}, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        TilingState state = stateWith({display("main")});
        state.apply(TilingEvent::windowOpened(OpenedWindow(1, "main", c.minimum, c.maximum, c.size)));
        EXPECT_EQ(state.minimums.contains(1), c.keepsMinimum);
        EXPECT_EQ(state.maximums.contains(1), c.keepsMaximum);
    }
}

TEST(AdmissionTest, NewWindowsTakeTheFreeSlotNearestToThem) {
    const OpenedWindow topRight = openedAt(1, Rect(980, 150, 200, 200));
    const OpenedWindow left = openedAt(2, Rect(260, 362, 200, 200));
    const OpenedWindow bottomRight = openedAt(3, Rect(980, 581, 200, 200));
    std::array<OpenedWindow, 3> windows{topRight, left, bottomRight};
    // Sorting first lets next_permutation walk through all six event orders. In every one of them,
    // the left window takes the first slot and the top-right and bottom-right windows follow.
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    do {
        TilingState state = stateWith({display("main")});
        state.apply(TilingEvent::windowsOpened({windows.begin(), windows.end()}));
        EXPECT_EQ(state.displays[0].windows, ids({2, 1, 3}))
            << "order " << windows[0].id.rawValue << windows[1].id.rawValue << windows[2].id.rawValue;
    } while (std::next_permutation(windows.begin(), windows.end(),
                                   [](const auto& a, const auto& b) { return a.id < b.id; }));
}

TEST(AdmissionTest, WindowsWithoutFramesFillTheSlotsLeftOverInEventOrder) {
    TilingState state = stateWith({display("main")}, Layout::columns);
    // Four columns; the framed window sits over the third.
    state.apply(TilingEvent::windowsOpened({OpenedWindow(1, "main"), OpenedWindow(2, "main"),
                                            openedAt(3, Rect(760, 300, 300, 300)), OpenedWindow(4, "main"),
                                            OpenedWindow(5, "main")}));
    // Window 3's frame sits over the third column, so it takes that column. The unframed windows
    // 1, 2 and 4 fill the remaining columns in event order, and 5 stacks on the last slot.
    EXPECT_EQ(state.displays[0].windows, ids({1, 2, 3, 4}));
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{5, 3}}));

    TilingState later = stateWith({display("main")}, Layout::columns);
    later.apply(TilingEvent::windowsOpened({OpenedWindow(1, "main"), openedAt(2, Rect(0, 300, 100, 100))}));
    // A frame at x 0 takes the first column, so the unframed window 1 moves to the second.
    EXPECT_EQ(later.displays[0].windows, ids({2, 1}));
}

TEST(AdmissionTest, AFifthWindowStacksOnTheActiveSlotElseTheLast) {
    TilingState state = stateWith({display("main")});
    state.apply(opened({1, 2, 3, 4}));
    TilingState withActive = state;
    withActive.apply(TilingEvent::windowFocused(2));

    const std::vector<FrameCommand> commands = state.apply(opened({5}));
    // With no active window, the fifth window stacks on the last slot, 3. Five commands are
    // returned, and the stacked window gets the same frame as its tile.
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{5, 3}}));
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[4].frame, commands[3].frame); // a stacked window shares its tile's frame

    withActive.apply(opened({5}));
    // Once window 2 is active, the fifth window stacks on its slot, 1, instead.
    EXPECT_EQ(withActive.displays[0].stack, (std::vector<StackedWindow>{{5, 1}}));
}

TEST(AdmissionTest, AWindowThatWouldNotFitAFreeSlotSharesATile) {
    TilingState state = stateWith({display("main")}, Layout::columns);
    state.apply(opened({1, 2, 3}));
    // Four columns cannot make room for 900 points (the others keep at least half of
    // their 350); three can.
    state.apply(TilingEvent::windowOpened(OpenedWindow(4, "main", Size{900, 0})));
    EXPECT_EQ(state.displays[0].windows, ids({1, 2, 3}));
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{4, 2}}));
    EXPECT_TRUE(state.misfits(0).empty());
}

TEST(AdmissionTest, ClosingWindows) {
    TilingState state = stateWith({display("main")});
    state.apply(opened({1, 2, 3}));
    state.apply(TilingEvent::windowOpened(
        OpenedWindow(9, "main", Size{10, 10}, Size{3000, 3000}, std::nullopt, Rect(0, 0, 100, 100), true)));
    state.apply(TilingEvent::focusToggled(3));

    // A floating window leaves quietly, and takes its limits and exclusion mark with it.
    EXPECT_TRUE(state.apply(TilingEvent::windowClosed(9)).empty());
    EXPECT_FALSE(state.minimums.contains(9));
    EXPECT_FALSE(state.maximums.contains(9));
    EXPECT_FALSE(state.excluded.contains(9));
    EXPECT_TRUE(state.displays[0].floating.empty());
    EXPECT_EQ(state.displays[0].focusModeWindow, WindowID(3));

    // Closing another tiled window ends focus mode and lays the display out again.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::windowClosed(1));
    EXPECT_EQ(state.displays[0].focusModeWindow, std::nullopt);
    // Two windows remain, each 708 wide, at x 8 and x 724, leaving an 8-point gap at the left edge
    // and between them. Closing the same window again returns nothing.
    EXPECT_EQ(commands, (std::vector{command(2, 8, 33, 708, 859), command(3, 724, 33, 708, 859)}));
    EXPECT_TRUE(state.apply(TilingEvent::windowClosed(1)).empty());
}

} // namespace
} // namespace sashwright
