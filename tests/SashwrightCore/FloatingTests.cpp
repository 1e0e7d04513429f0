/*
 * Tests what the core learns from frame refusals and how it moves windows that cannot fit:
 * evicting them to the stack or to floating, and taking them back once they fit. A refusal reports
 * the size, or the whole frame, that a window actually took after being asked for a tile. A larger
 * size becomes a minimum, and a smaller one at the asked origin becomes a maximum. twoInGrid gives
 * the common start: windows 1 and 2 asked for 708 x 859 at x 8 and 724. keepInside is tested
 * directly on a constant state.
 */
#include "tests/SashwrightCore/CoreTestSupport.h"

namespace sashwright {
namespace {

using namespace testing_support;

TilingState twoInGrid() {
    TilingState s = stateWith({display("main")});
    s.apply(opened({1, 2}));
    return s;
}

// One refusal scenario: a factory for the starting state, refusals replayed first, the refusal
// under test, and the commands expected from it.
struct RefusalCase {
    const char* name;
    std::function<TilingState()> initial;
    std::vector<FrameRefusal> earlier;
    FrameRefusal refusal;
    std::vector<FrameCommand> expected;
};

TEST(RefusalTest, WhatARefusalTeachesAndLaysOut) {
    // A 900-wide minimum for window 1 leaves 1416 - 900 = 516 for window 2, which starts at 8 +
    // 900 + 8 = 916. A 500-wide maximum for window 2 leaves 916 for window 1, so window 2 starts
    // at 8 + 916 + 8 = 932.
    const RefusalCase cases[] = {
        {"within the tolerance, no frame", twoInGrid, {}, FrameRefusal(1, Size{711, 862}), {}},
        {"stayed wider: a minimum widens its column",
         twoInGrid,
         {},
         FrameRefusal(1, Size{900, 859}),
         {command(1, 8, 33, 900, 859), command(2, 916, 33, 516, 859)}},
        {"the same refusal again",
         twoInGrid,
         {FrameRefusal(1, Size{900, 859})},
         FrameRefusal(1, Size{900, 859}),
         {}},
        {"stayed in place but narrower: a maximum",
         twoInGrid,
         {},
         FrameRefusal(2, Rect(724, 33, 500, 859)),
         {command(1, 8, 33, 916, 859), command(2, 932, 33, 500, 859)}},
        {"moved: nothing learned", twoInGrid, {}, FrameRefusal(2, Rect(740, 33, 500, 859)), {}},
        {"two maximums that cannot fill the width are capped by the frames",
         twoInGrid,
         // After the first maximum the second window's tile starts at x = 370.
         {FrameRefusal(1, Rect(8, 33, 300, 859))},
         FrameRefusal(2, Rect(370, 33, 300, 859)),
         {command(1, 8, 33, 300, 859), command(2, 724, 33, 300, 859)}},
        {"an unknown window", twoInGrid, {}, FrameRefusal(9, Size{900, 859}), {}},
    };
    // Each case starts from a fresh state. Commands produced by the earlier refusals are
    // discarded, so only the last refusal's commands are compared, and the invariants are checked
    // afterwards.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TilingState state = c.initial();
        for (const FrameRefusal& r : c.earlier) {
            state.apply(TilingEvent::frameRefused(r));
        }
        EXPECT_EQ(state.apply(TilingEvent::frameRefused(c.refusal)), c.expected);
        EXPECT_EQ(invariantViolations(state), "");
    }
}

// Limits merge per dimension. The first refusal matches the asked height of 859, so only width 900
// is stored. The 850 x 870 refusal keeps the larger width of 900 and adds height 870.
TEST(RefusalTest, LimitsAreStoredMergedAndForgotten) {
    TilingState state = twoInGrid();
    state.apply(TilingEvent::frameRefused(FrameRefusal(1, Size{900, 859})));
    EXPECT_EQ(state.minimums.get(1) ? *state.minimums.get(1) : Size{}, (Size{900, 0}));
    state.apply(TilingEvent::frameRefused(FrameRefusal(1, Size{850, 870})));
    EXPECT_EQ(state.minimums.get(1) ? *state.minimums.get(1) : Size{}, (Size{900, 870}));

    // Reads the frame that retile(0) would ask of window w at this moment, or an empty Rect if w
    // gets no command.
    const auto askedOf = [&state](WindowID w) {
        for (const FrameCommand& c : state.retile(0)) {
            if (c.window == w) {
                return c.frame;
            }
        }
        return Rect();
    };
    const Rect asked = askedOf(2);
    // Staying at its asked origin while only 400 wide teaches window 2 a 400-point maximum.
    state.apply(TilingEvent::frameRefused(FrameRefusal(2, Rect(asked.origin, Size{400, asked.height()}))));
    EXPECT_EQ(state.maximums.get(2) ? *state.maximums.get(2) : Size{}, (Size{400, 0}));
    // Grown well past its maximum where it was put: the maximum is dropped.
    const Rect askedAgain = askedOf(2);
    state.apply(
        TilingEvent::frameRefused(FrameRefusal(2, Rect(askedAgain.origin, Size{480, askedAgain.height()}))));
    EXPECT_FALSE(state.maximums.contains(2));
}

// In focus mode, window 2 staying 1000 wide at the inner origin only stores a maximum and keeps
// focus mode. A minimum learned for window 1 ends focus mode.
TEST(RefusalTest, OnlyALearnedMinimumEndsFocusMode) {
    TilingState state = twoInGrid();
    state.apply(TilingEvent::focusToggled(2));
    state.apply(TilingEvent::frameRefused(FrameRefusal(2, Rect(8, 33, 1000, 859))));
    EXPECT_EQ(state.displays[0].focusModeWindow, WindowID(2));
    EXPECT_EQ(*state.maximums.get(2), (Size{1000, 0}));
    state.apply(TilingEvent::frameRefused(FrameRefusal(1, Size{900, 859})));
    EXPECT_EQ(state.displays[0].focusModeWindow, std::nullopt);
}

// Four columns of 350 cannot hold a 900-wide minimum, so window 4 is evicted and stacked on slot
// 2, the last of three columns. That slot then carries the 900 minimum, and the remaining 1424 -
// 16 - 900 = 508 points are split into 254 for each of the other two columns.
TEST(SettleTest, AWindowThatCannotFitIsEvictedAndTakenBackStacked) {
    TilingState state = stateWith({display("main")}, Layout::columns);
    state.apply(opened({1, 2, 3, 4}));
    const std::vector<FrameCommand> commands =
        state.apply(TilingEvent::frameRefused(FrameRefusal(4, Size{900, 859})));
    EXPECT_EQ(state.displays[0].windows, ids({1, 2, 3}));
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{4, 2}}));
    EXPECT_TRUE(state.displays[0].floating.empty());
    EXPECT_EQ(commands, (std::vector{command(1, 8, 33, 254, 859), command(2, 270, 33, 254, 859),
                                     command(3, 532, 33, 900, 859), command(4, 532, 33, 900, 859)}));
}

// A 1500-wide frame is wider than the 1440-point area, so window 2 floats at its own size with its
// left edge moved to x 0, keeping y 300. Window 1 then fills the inner area.
TEST(SettleTest, AWindowLargerThanTheAreaFloatsAlignedWithItsEdge) {
    TilingState state = twoInGrid();
    const std::vector<FrameCommand> commands =
        state.apply(TilingEvent::frameRefused(FrameRefusal(2, Rect(900, 300, 1500, 400))));
    EXPECT_EQ(state.displays[0].floating, ids({2}));
    EXPECT_EQ(commands, (std::vector{command(1, 8, 33, 1424, 859), command(2, 0, 300, 1500, 400)}));
    // Still floating after other changes: the display cannot hold it.
    state.apply(TilingEvent::windowClosed(1));
    EXPECT_EQ(state.displays[0].floating, ids({2}));
}

// Window 3 opens with an 1100-point minimum, which would leave window 2's column only 1416 - 1100
// = 316 points. That is below half of its 708 share, so window 3 floats.
TEST(SettleTest, AFloatingWindowComesBackOnceItFits) {
    TilingState state = stateWith({display("main")}, Layout::columns);
    state.apply(opened({1, 2}));
    // 1100 points fit neither a third column nor one of two columns shared.
    state.apply(TilingEvent::windowOpened(OpenedWindow(3, "main", Size{1100, 0})));
    ASSERT_EQ(state.displays[0].floating, ids({3}));
    // Excluded windows never come back by themselves.
    state.apply(TilingEvent::windowOpened(
        OpenedWindow(4, "main", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true)));
    // With one column left it can share the full width.
    state.apply(TilingEvent::windowClosed(2));
    // With only window 1 left, window 3 can share slot 0 at the full width, so it is stacked
    // there. Excluded window 4 stays floating.
    EXPECT_EQ(state.displays[0].windows, ids({1}));
    EXPECT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{3, 0}}));
    EXPECT_EQ(state.displays[0].floating, ids({4}));
}

// Three columns of (1424 - 16) / 3 points cannot hold window 4's 900-point minimum, so it is
// stacked on slot 2.
TEST(SettleTest, FreeSlotsAreRefilledFromTheStack) {
    TilingState state = stateWith({display("main")}, Layout::columns);
    state.apply(opened({1, 2, 3}));
    state.apply(TilingEvent::windowOpened(OpenedWindow(4, "main", Size{900, 0})));
    ASSERT_EQ(state.displays[0].stack, (std::vector<StackedWindow>{{4, 2}}));
    // In rows every window gets the full width, so the stacked one can have a tile of its own.
    const std::vector<FrameCommand> commands = state.apply(TilingEvent::layoutChosen(Layout::rows, "main"));
    EXPECT_EQ(state.displays[0].windows, ids({1, 2, 3, 4}));
    EXPECT_TRUE(state.displays[0].stack.empty());
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[3].window, WindowID(4));
    EXPECT_EQ(commands[3].frame.width(), 1424);
}

// keepInside shifts a frame into mainArea (x 0 to 1440, y 25 to 900) without changing its size. A
// frame at x 1300 that is 400 wide moves to x 1040, and a y below 25 becomes 25. A frame larger
// than the area is aligned with the top-left corner. A missing frame yields no command.
TEST(KeepInsideTest, MovesWithoutResizing) {
    const TilingState state = stateWith({display("main")});
    struct Case {
        std::optional<Rect> frame;
        std::vector<FrameCommand> expected;
    };
    const Case cases[] = {
        {Rect(1300, 10, 400, 300), {command(1, 1040, 25, 400, 300)}},
        {Rect(100, 100, 400, 300), {}},
        {Rect(-20, 800, 400, 300), {command(1, 0, 600, 400, 300)}},
        {Rect(500, 0, 1440, 2000), {command(1, 0, 25, 1440, 2000)}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(state.keepInside(1, c.frame, 0), c.expected) << (c.frame ? toString(*c.frame) : "none");
    }
}

} // namespace
} // namespace sashwright
