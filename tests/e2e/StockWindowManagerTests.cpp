// The program on window managers as their packages ship them, with real X clients beside the
// test client: every ordinary window is tiled (also those of programs that name no process) and
// every default shortcut is free; a drag with Super held swaps two tiles, whether or not the
// window manager moves windows on a Super-drag itself; full screen takes a window out and back
// at once; a panel on one monitor leaves the other monitor alone; a preferences file with a typo
// changes nothing.

#include "tests/e2e/EndToEndTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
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

    // Waits until two test windows stand side by side, `first` on the left, and the program has
    // stopped writing; answers their frames.
    std::optional<std::pair<XFrame, XFrame>> sideBySide(std::int64_t first, std::int64_t second) {
        auto beside = [&] {
            const auto a = frame(first);
            const auto b = frame(second);
            return a && b && a->x < b->x && a->y == b->y && a->height == b->height;
        };
        if (!eventually(beside, 20) || !writesStop(1.0) || !beside()) {
            ADD_FAILURE() << "the two windows are not side by side\n" << describeDesktop();
            return std::nullopt;
        }
        return std::pair{*frame(first), *frame(second)};
    }
};

TEST_P(StockWindowManagerTest, EveryOrdinaryWindowIsTiledAndNoDefaultShortcutIsRefused) {
    open();
    ASSERT_NE(startClients(), XCB_NONE);
    // Five windows: four tiles, the fifth stacked onto one of them. xlogo, xeyes and xcalc
    // name no process of their own.
    const std::set<std::string> apps = {testWindowsApp, "XTerm", "XLogo", "XEyes", "XCalc"};
    nlohmann::json state;
    std::set<std::string> inTiling;
    const bool tiled = eventually(
        [&] {
            state = query();
            inTiling.clear();
            for (const auto& window : state["windows"]) {
                if (window["state"] == "tiled" || window["state"] == "stacked") {
                    inTiling.insert(window["app"].get<std::string>());
                }
            }
            return inTiling == apps && state["windows"].size() == apps.size();
        },
        patience);
    EXPECT_TRUE(tiled) << state.dump(2) << "\n" << describeDesktop();
    for (const auto& shortcut : state["shortcuts"]) {
        EXPECT_EQ(shortcut["refused"], false) << shortcut.dump();
    }
    EXPECT_FALSE(state["shortcuts"].empty());
    EXPECT_TRUE(logLines("could not register shortcut").empty()) << programLog();
}

TEST_P(StockWindowManagerTest, FullScreenOutAndBackReflowsAtOnce) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const auto tiles = sideBySide(w1, w2);
    ASSERT_TRUE(tiles);
    const auto [left, right] = *tiles;
    const XFrame both{left.x, left.y, right.x + right.width - left.x, left.height};
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    };

    // Timed from the moment the window manager shows the state: what is left is the program's.
    x->setFullScreen(xid(w1), true);
    ASSERT_TRUE(eventually([&] { return x->fullScreen(xid(w1)); }, patience));
    auto since = Clock::now();
    ASSERT_TRUE(eventually([&] { return frame(w2) == both; }, patience)) << describeDesktop();
    const double in = seconds(since);

    x->setFullScreen(xid(w1), false);
    ASSERT_TRUE(eventually([&] { return !x->fullScreen(xid(w1)); }, patience));
    since = Clock::now();
    ASSERT_TRUE(eventually(
        [&] {
            const auto a = frame(w1);
            const auto b = frame(w2);
            return a && b && *a != *b && (*a == left || *a == right) && (*b == left || *b == right);
        },
        patience))
        << describeDesktop();
    const double out = seconds(since);

    // How long is measured, not judged: a loaded machine may take longer, and speed is for
    // benchmarks. What makes it prompt is judged instead: the window manager's notification
    // did it, not the repair pass that runs every 2 s.
    RecordProperty("fullScreenReflowSeconds", std::to_string(in));
    RecordProperty("leaveFullScreenReflowSeconds", std::to_string(out));
    std::cout << "re-flowed " << in << " s after full screen, " << out << " s after leaving it\n";
    EXPECT_FALSE(logLines("full screen w").empty()) << programLog();
    EXPECT_FALSE(logLines("back from full screen w").empty()) << programLog();
    EXPECT_TRUE(logLines("without a notification").empty()) << programLog();
}

TEST_P(StockWindowManagerTest, APreferencesFileWithATypoKeepsTheGap) {
    const std::int64_t w1 = open();
    // One window fills the usable area (the screen less the window manager's panels) but
    // for the gap. Across: icewm's decorations are not always what it says they are at the
    // top, so the height is left out.
    const nlohmann::json area = query()["displays"][0]["usableArea"];
    const auto spans = [&](int gap) {
        return eventually(
            [&] {
                const auto f = frame(w1);
                return f && f->x == area["x"].get<int>() + gap &&
                       f->width == area["width"].get<int>() - 2 * gap;
            },
            patience);
    };
    ASSERT_TRUE(spans(8)) << describeDesktop();
    std::filesystem::create_directories(preferencesFile().parent_path());
    std::ofstream(preferencesFile()) << R"({"gap": 20})"
                                     << "\n";
    ASSERT_TRUE(spans(20)) << describeDesktop();
    ASSERT_TRUE(writesStop(1.0));
    const XFrame atTwenty = *frame(w1);

    const std::string typo = "{\"gap\": 30,\n";
    std::ofstream(preferencesFile()) << typo;
    EXPECT_TRUE(expectLogLine("line 2, column 1"));
    EXPECT_TRUE(framesStay({{w1, atTwenty}}, 1.5));
    EXPECT_EQ(contents(preferencesFile()), typo) << "the file is left as the user wrote it";
}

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
    dragWindow(xid(w1), superKey, drop.x, drop.y);

    EXPECT_TRUE(eventually(
        [&] {
            const auto mine = frame(w1);
            const auto theirs = x->frame(terminal);
            return mine && theirs && mine->x == right.x && mine->y == right.y && theirs->x == left.x &&
                   theirs->y == left.y;
        },
        patience))
        << "the two did not swap; the test window was at " << left << ", the terminal at " << right;
    EXPECT_FALSE(logLines("dropped with").empty());
}

const auto stockWindowManagers = ::testing::Values(WindowManager::openbox, WindowManager::icewm,
                                                   WindowManager::fluxbox, WindowManager::xfwm4);
std::string nameOfParameter(const ::testing::TestParamInfo<WindowManager>& info) {
    return nameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(, StockWindowManagerTest, stockWindowManagers, nameOfParameter);

// Two monitors of 800 × 1000 side by side, a window on each, and a panel of a desktop along the
// top of the left one. Window managers place new windows and docks as they see fit, so the
// windows are put on their monitors before the program starts, and the panel is judged where
// the window manager left it.
class StockTwoMonitorTest : public StockWindowManagerTest {
protected:
    XvfbOptions desktopOptions() const override {
        XvfbOptions options = StockWindowManagerTest::desktopOptions();
        options.twoMonitors = true;
        return options;
    }
    bool startsProgramAtOnce() const override { return false; }
};

TEST_P(StockTwoMonitorTest, APanelOnOneMonitorLeavesTheOtherFullHeight) {
    constexpr int panelHeight = 40;
    const xcb_window_t panel = x->panel(XFrame{0, 0, 800, 1000}, panelHeight);
    ASSERT_TRUE(eventually([&] { return x->viewableGeometry(panel).has_value(); }, patience));
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    act(TestWindowsRequest::Action::move, w1, TestWindowFrame{200, 300, 400, 300});
    act(TestWindowsRequest::Action::move, w2, TestWindowFrame{1000, 300, 400, 300});
    ASSERT_TRUE(eventually(
        [&] {
            const auto a = frame(w1);
            const auto b = frame(w2);
            return a && b && a->x + a->width / 2 < 800 && b->x + b->width / 2 >= 800;
        },
        patience))
        << describeDesktop();

    const XFrame at = *x->viewableGeometry(panel);
    const bool panelOnLeft = at.x + at.width / 2 < 800;
    // fluxbox moves docks where it likes; the panel then says which strip it reserves there.
    x->reserveTop(panel, panelOnLeft ? 0 : 800, 800, panelHeight);
    startProgram();
    const std::int64_t withPanel = panelOnLeft ? w1 : w2;
    const std::int64_t without = panelOnLeft ? w2 : w1;
    const int panelMonitor = panelOnLeft ? 0 : 800;
    // The monitor without the panel: its only tile is the whole monitor less the gap.
    EXPECT_TRUE(expectFrames({{without, XFrame{800 - panelMonitor + 8, 8, 784, 984}}}));
    // The one with it: the tile starts below the panel.
    EXPECT_TRUE(eventually(
        [&] {
            const auto f = frame(withPanel);
            return f && f->x == panelMonitor + 8 && f->y >= panelHeight + 8 && f->width == 784;
        },
        patience))
        << query()["displays"].dump() << "\n"
        << describeDesktop();
}

// Only window managers that know the RandR monitors of one screen: xfwm4 and icewm see one
// screen here (two monitors made with `xrandr --setmonitor` on one output) and keep every window
// out of the panel's strip across the whole width.
INSTANTIATE_TEST_SUITE_P(, StockTwoMonitorTest,
                         ::testing::Values(WindowManager::openbox, WindowManager::fluxbox), nameOfParameter);

} // namespace
} // namespace sashwright::testing
