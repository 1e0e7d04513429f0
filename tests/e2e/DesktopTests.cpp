// Virtual desktops and monitors: windows of another desktop leave the tiling and come back in
// the order they had; two monitors keep two independent layouts.

#include "tests/e2e/EndToEndTest.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

class DesktopTest : public EndToEndTest {
protected:
    void switchToDesktop(int number) {
        xdotool({"set_desktop", std::to_string(number)});
        ASSERT_TRUE(eventually([&] { return x->currentDesktop() == static_cast<std::uint32_t>(number); }, patience))
            << "the window manager did not switch to desktop " << number;
    }
};

TEST_F(DesktopTest, SwitchingDesktopsTakesWindowsOutAndBringsThemBackInOrder) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const std::int64_t w3 = open();
    key("ctrl+alt+super+3");
    ASSERT_TRUE(
        expectFrames({{w1, {8, 8, 1584, 322}}, {w2, {8, 338, 1584, 322}}, {w3, {8, 668, 1584, 324}}}));
    // An order that differs from the order the windows opened in: w2, w1, w3.
    act(Action::focus, w1);
    key("ctrl+alt+super+Down");
    ASSERT_TRUE(
        expectFrames({{w2, {8, 8, 1584, 322}}, {w1, {8, 338, 1584, 322}}, {w3, {8, 668, 1584, 324}}}));

    // On the second desktop the three are out: a new window has the display to itself, and the
    // display's layout changes while they are away.
    switchToDesktop(1);
    const std::int64_t w4 = open();
    ASSERT_TRUE(expectFrames({{w4, tiles::full}}));
    act(Action::focus, w4);
    key("ctrl+alt+super+2");
    ASSERT_TRUE(expectLogLine("left on another Space"));

    // Back on the first desktop the new window is out and the three return in their order, laid
    // out in the display's new layout.
    switchToDesktop(0);
    EXPECT_TRUE(expectFrames({{w2, {8, 8, 522, 984}}, {w1, {538, 8, 522, 984}}, {w3, {1068, 8, 524, 984}}}));
}

class TwoMonitorTest : public EndToEndTest {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options = EndToEndTest::desktopOptions();
        options.twoMonitors = true;
        return options;
    }

    // A window that appears on the monitor around `x`.
    std::int64_t openAt(int x) { return open(std::nullopt, TestWindowFrame{double(x) - 200, 300, 400, 300}); }
};

TEST_F(TwoMonitorTest, EachMonitorTilesOnItsOwn) {
    // Two portrait monitors of 800 × 1000: the grid stacks two windows top and bottom.
    const XFrame leftTop{8, 8, 784, 488}, leftBottom{8, 504, 784, 488};
    const XFrame rightFull{808, 8, 784, 984}, rightTop{808, 8, 784, 488}, rightBottom{808, 504, 784, 488};

    const std::int64_t w1 = openAt(400);
    const std::int64_t w2 = openAt(400);
    ASSERT_TRUE(expectFrames({{w1, leftTop}, {w2, leftBottom}}));
    const std::int64_t w3 = openAt(1200);
    ASSERT_TRUE(expectFrames({{w1, leftTop}, {w2, leftBottom}, {w3, rightFull}}));

    // A layout shortcut changes the focused window's monitor only.
    act(Action::focus, w1);
    key("ctrl+alt+super+2");
    const XFrame leftColumn{8, 8, 388, 984}, rightColumn{404, 8, 388, 984};
    ASSERT_TRUE(expectFrames({{w1, leftColumn}, {w2, rightColumn}, {w3, rightFull}}));

    const std::int64_t w4 = openAt(1200);
    ASSERT_TRUE(expectFrames({{w1, leftColumn}, {w2, rightColumn}, {w3, rightTop}, {w4, rightBottom}}));
    act(Action::close, w1);
    EXPECT_TRUE(expectFrames({{w2, {8, 8, 784, 984}}, {w3, rightTop}, {w4, rightBottom}}));
}

} // namespace
} // namespace sashwright::testing
