/*
 * Checks the accessibility element wrapper against a simulated desktop that records each attribute
 * write in order. setFrame is tested to write only the position and size parts that differ from
 * the known current frame by more than a point, in an order that never overshoots the target. It
 * must also write nothing when a target value is not a number. The read helpers are tested to turn
 * failed reads and values of the wrong kind into nullopt or an empty list, and frame() to need
 * both position and size.
 */
#include "SashwrightApp/AXElement.h"

#include "Platform/AXNames.h"
#include "Platforms/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <cmath>

#include <optional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

using Writes = std::vector<std::string>;

// One table row: current is the frame setFrame is told the window has, or nullopt when it is
// unknown; expected lists the attribute names written, in order.
struct FrameWriteCase {
    const char* name;
    std::optional<Rect> current;
    Rect target;
    Writes expected;
};

class FrameWrites : public testing::TestWithParam<FrameWriteCase> {};

TEST_P(FrameWrites, WriteOnlyWhatChangesInAnOrderThatNeverOvershoots) {
    const auto& c = GetParam();
    SimulatedDesktop desktop;
    // When the current frame is unknown, the window still opens, at a 700 by 500 frame, so there
    // is something to write to.
    auto window =
        desktop.launch("com.example.app", "Example").openWindow(c.current.value_or(Rect{0, 0, 700, 500}));

    AXElement(window.element()).setFrame(c.target, c.current);

    EXPECT_EQ(window.writtenAttributes(), c.expected);
    // Parts left unwritten were already within a point of the target.
    auto frame = window.frame();
    for (auto [actual, wanted] :
         {std::pair{frame.minX(), c.target.minX()}, std::pair{frame.minY(), c.target.minY()},
          std::pair{frame.width(), c.target.width()}, std::pair{frame.height(), c.target.height()}}) {
        EXPECT_NEAR(actual, wanted, 1.0) << toString(frame);
    }
}

// With no current frame, all three writes happen: size, then position, then size again. In
// moveWithSubpointResize, x differs by 30 but width only by 0.5, so only AXPosition is written,
// and sizeOffByExactlyOnePoint shows that a full point also counts as unchanged. Shrinking writes
// size before moving, and growing moves before sizing. widerButShorter grows one side and shrinks
// the other, so it needs size, position and size.
INSTANTIATE_TEST_SUITE_P(
    SetFrame, FrameWrites,
    testing::Values(
        FrameWriteCase{
            "unknownCurrent", std::nullopt, {100, 100, 600, 400}, {"AXSize", "AXPosition", "AXSize"}},
        FrameWriteCase{
            "moveWithSubpointResize", Rect{100, 100, 600, 400}, {130, 100, 600.5, 400}, {"AXPosition"}},
        FrameWriteCase{
            "sizeOffByExactlyOnePoint", Rect{100, 100, 600, 400}, {0, 0, 601, 399}, {"AXPosition"}},
        FrameWriteCase{"resizeInPlace", Rect{100, 100, 600, 400}, {100.5, 101, 300, 200}, {"AXSize"}},
        FrameWriteCase{
            "shrinkElsewhere", Rect{100, 100, 600, 400}, {300, 200, 500, 350}, {"AXSize", "AXPosition"}},
        FrameWriteCase{"growElsewhere", Rect{100, 100, 600, 400}, {0, 0, 700, 450}, {"AXPosition", "AXSize"}},
        FrameWriteCase{"widerButShorter",
                       Rect{100, 100, 600, 400},
                       {0, 0, 700, 350},
                       {"AXSize", "AXPosition", "AXSize"}},
        FrameWriteCase{
            "shrinkOneDimensionOnly", Rect{100, 100, 600, 400}, {0, 0, 600, 300}, {"AXSize", "AXPosition"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetFrame, AFrameThatCannotBeExpressedWritesNothing) {
    SimulatedDesktop desktop;
    auto window = desktop.launch("com.example.app", "Example").openWindow({0, 0, 700, 500});
    // A NaN width makes the whole frame inexpressible, so even the valid position is not written.
    AXElement(window.element()).setFrame({0, 0, std::nan(""), 400}, std::nullopt);
    EXPECT_TRUE(window.writtenAttributes().empty());
}

TEST(SetFrame, WritesGoToTheElementGivenAndNoOther) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto first = app.openWindow({0, 0, 700, 500});
    auto second = app.openWindow({0, 0, 700, 500});
    // first's frame is passed as the current frame; only x and y differ, by 10, so one position
    // write is expected, and it must land on second.
    AXElement(second.element()).setFrame({10, 10, 700, 500}, first.frame());
    EXPECT_TRUE(first.writtenAttributes().empty());
    // desktop.writes() spans every window, so this also shows the first window received nothing.
    EXPECT_EQ(desktop.writes(), (std::vector<AXWrite>{{second.number(), "AXPosition", Point{10, 10}, 0}}));
}

TEST(ElementReads, FailuresAndValuesOfAnotherKindReadAsNone) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    // The window has a zoom button but no minimize button, as the element reads below expect, and
    // no subrole.
    auto window = app.openWindow({10, 20, 700, 500}).buttons(false, true, false).subrole(std::nullopt);
    AXElement element(window.element());

    EXPECT_EQ(element.string(ax::role), "AXWindow");
    EXPECT_EQ(element.string(ax::subrole), std::nullopt);   // no value
    EXPECT_EQ(element.string(ax::minimized), std::nullopt); // a boolean, not text
    EXPECT_EQ(element.boolean(ax::minimized), false);       // false is a value...
    EXPECT_EQ(element.boolean(ax::role), std::nullopt);     // ...distinct from none
    EXPECT_EQ(element.boolean("AXNoSuchAttribute"), std::nullopt);
    EXPECT_EQ(element.element(ax::minimizeButton), std::nullopt);
    EXPECT_TRUE(element.element(ax::zoomButton).has_value());
    // Reading a text attribute as an element yields nullopt, like the other kind mismatches.
    EXPECT_EQ(element.element(ax::role), std::nullopt);
    EXPECT_EQ(element.frame(), (Rect{10, 20, 700, 500}));

    AXElement application(app.element());
    EXPECT_EQ(application.elements(ax::windows), (std::vector<AXUIElement>{window.element()}));
    EXPECT_EQ(application.element(ax::focusedWindow), window.element());
    // elements() turns a wrong kind or a failed read into an empty list rather than nullopt.
    EXPECT_TRUE(application.elements(ax::role).empty());
    app.failReads(ax::windows);
    EXPECT_TRUE(application.elements(ax::windows).empty());
}

TEST(ElementReads, AFrameNeedsBothPositionAndSize) {
    SimulatedDesktop desktop;
    auto window = desktop.launch("com.example.app", "Example").openWindow({10, 20, 700, 500});
    // Either part failing alone is enough for frame() to give nullopt; restoreReads() clears the
    // earlier failure before the next one is set.
    window.failReads(ax::size);
    EXPECT_EQ(AXElement(window.element()).frame(), std::nullopt);
    window.restoreReads().failReads(ax::position);
    EXPECT_EQ(AXElement(window.element()).frame(), std::nullopt);
    // A closed window's element yields no frame either.
    window.restoreReads().close();
    EXPECT_EQ(AXElement(window.element()).frame(), std::nullopt);
}

} // namespace
} // namespace sashwright
