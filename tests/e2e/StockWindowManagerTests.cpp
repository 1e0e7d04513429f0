// The program on window managers as their packages ship them, with real X clients beside the
// test client: a drag with Super held swaps two tiles on each, whether or not the window manager
// moves windows on a Super-drag itself.

#include "tests/e2e/EndToEndTest.h"

#include <gtest/gtest.h>

#include <string>

namespace sashwright::testing {
namespace {

class StockWindowManagerTest : public EndToEndTest, public ::testing::WithParamInterface<WindowManager> {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options;
        options.windowManager = GetParam();
        return options;
    }

    // Starts xterm and the small X programs that come with the X server, as a user's desktop
    // has them; answers xterm's window.
    xcb_window_t startClients() {
        for (const char* program : {"xterm", "xlogo", "xeyes", "xcalc"}) {
            if (!programInstalled(program)) {
                ADD_FAILURE() << program << " is needed (scripts/setup installs it)";
                return XCB_NONE;
            }
        }
        launchClient({"xterm"});
        const xcb_window_t terminal = awaitClient("XTerm");
        for (const char* program : {"xlogo", "xeyes", "xcalc"}) {
            launchClient({program});
        }
        awaitClient("XLogo");
        awaitClient("XEyes");
        awaitClient("XCalc");
        return terminal;
    }

    static XFrame centreOf(const XFrame& f) { return XFrame{f.x + f.width / 2, f.y + f.height / 2, 0, 0}; }
};

TEST_P(StockWindowManagerTest, SuperDragSwapsATestWindowWithATerminal) {
    const std::int64_t w1 = open();
    const xcb_window_t terminal = startClients();
    ASSERT_NE(terminal, XCB_NONE);
    // Two tiles side by side, the test window's on the left: its frame fills the tile exactly,
    // the terminal's stops short of its tile by less than a character cell.
    auto sideBySide = [&] {
        const auto mine = frame(w1);
        const auto theirs = x->frame(terminal);
        return mine && theirs && mine->x < theirs->x && mine->y == theirs->y;
    };
    ASSERT_TRUE(eventually(sideBySide, 20)) << describeDesktop();
    ASSERT_TRUE(writesStop(1.2));
    ASSERT_TRUE(sideBySide());
    const XFrame left = *frame(w1);
    const XFrame right = *x->frame(terminal);

    // The small clients float above the tiles: the test window is raised before it is grabbed.
    act(TestWindowsRequest::Action::focus, w1);
    const XFrame drop = centreOf(right);
    dragWindow(xid(w1), "super", drop.x, drop.y);

    EXPECT_TRUE(eventually(
        [&] {
            const auto mine = frame(w1);
            const auto theirs = x->frame(terminal);
            return mine && theirs && mine->x == right.x && mine->y == right.y && theirs->x == left.x &&
                   theirs->y == left.y;
        },
        10))
        << "the two did not swap; the test window was at " << left << ", the terminal at " << right;
    EXPECT_FALSE(logLines("dropped with").empty());
}

INSTANTIATE_TEST_SUITE_P(, StockWindowManagerTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::icewm,
                                           WindowManager::fluxbox, WindowManager::xfwm4),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(nameOf(info.param));
                         });

} // namespace
} // namespace sashwright::testing
