// Windows coming and going: the grid fills slot by slot, a fifth window shares a tile, closing
// and minimising re-flow the rest, a refused minimum is learned and laid out around, and a
// terminal that sizes in character steps keeps its tile.

#include "tests/e2e/EndToEndTest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

using Action = TestWindowsRequest::Action;

class TilingTest : public EndToEndTest {};

TEST_F(TilingTest, OpenedWindowsFillTheGridAFifthSharesATileAndClosingReflows) {
    const std::int64_t w1 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::full}}));
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
    const std::int64_t w3 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));
    const std::int64_t w4 = open();
    ASSERT_TRUE(expectFrames(
        {{w1, tiles::topLeft}, {w2, tiles::topRight}, {w3, tiles::bottomRight}, {w4, tiles::bottomLeft}}));

    // A full display stacks the next window onto the focused window's tile.
    const std::int64_t w5 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::topLeft},
                              {w2, tiles::topRight},
                              {w3, tiles::bottomRight},
                              {w4, tiles::bottomLeft},
                              {w5, tiles::bottomLeft}}));

    // Closing the stacked window moves nothing; closing a tiled one re-flows the others.
    act(Action::close, w5);
    act(Action::close, w1);
    ASSERT_TRUE(expectFrames({{w2, tiles::left}, {w3, tiles::topRight}, {w4, tiles::bottomRight}}));
    act(Action::close, w3);
    ASSERT_TRUE(expectFrames({{w2, tiles::left}, {w4, tiles::right}}));
    act(Action::close, w2);
    EXPECT_TRUE(expectFrames({{w4, tiles::full}}));
}

class StartUpTest : public EndToEndTest {
protected:
    bool startsProgramAtOnce() const override { return false; }
};

TEST_F(StartUpTest, WindowsOpenBeforeTheProgramGoToTheNearestSlots) {
    // Centred in the top right quarter, the left half and the bottom right quarter.
    const std::int64_t topRight = open();
    const std::int64_t left = open();
    const std::int64_t bottomRight = open();
    act(Action::move, topRight, TestWindowFrame{900, 100, 500, 300});
    act(Action::move, left, TestWindowFrame{100, 300, 500, 400});
    act(Action::move, bottomRight, TestWindowFrame{900, 600, 500, 300});

    startProgram();
    EXPECT_TRUE(expectFrames(
        {{left, tiles::left}, {topRight, tiles::topRight}, {bottomRight, tiles::bottomRight}}, patience));
}

// A window states its minimum in its size hints: the layout makes room for it from its first
// placement, so nothing is refused, learned or stored, and the window is written once.
TEST_F(TilingTest, AStatedMinimumIsLaidOutAroundFromTheFirstPlacement) {
    const std::int64_t plain = open();
    ASSERT_TRUE(expectFrames({{plain, tiles::full}}));
    // Its client area cannot be narrower than 1000: the right half (788) would not hold it.
    const std::int64_t wide = open(TestWindowSize{1000, 500});

    // The wide window keeps its width (the client's 1000 and its decorations); the other
    // column takes the rest of the 1576 points the two columns share.
    int width = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const auto f = frame(wide);
            const auto p = frame(plain);
            width = f ? f->width : 0;
            return f && p && width >= 1000 && width < 1040 && *p == XFrame{8, 8, 1576 - width, 984} &&
                   *f == XFrame{8 + 1576 - width + 8, 8, width, 984};
        },
        patience))
        << describeDesktop();
    ASSERT_TRUE(writesStop(1.0));
    EXPECT_TRUE(logLines("refused to shrink").empty()) << programLog();
    EXPECT_TRUE(logLines("missed").empty()) << programLog();
    EXPECT_TRUE(logLines("re-applying").empty()) << programLog();
    EXPECT_FALSE(std::filesystem::exists(learnedSizesFile())) << contents(learnedSizesFile());
}

TEST_F(TilingTest, MinimisingTakesAWindowOutAndRestoringBringsItBack) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    const std::int64_t w3 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::topRight}, {w3, tiles::bottomRight}}));

    act(Action::minimize, w2);
    ASSERT_TRUE(x->hidden(xid(w2)));
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w3, tiles::right}}));

    // Back in the one free slot, the last.
    act(Action::restore, w2);
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w3, tiles::topRight}, {w2, tiles::bottomRight}}));
    EXPECT_FALSE(x->hidden(xid(w2)));
}

class TerminalTest : public EndToEndTest {
protected:
    // xterm's window (it names no title we choose; WM_CLASS is XTerm).
    xcb_window_t xterm() {
        for (xcb_window_t window : x->clients()) {
            if (x->windowClass(window) == "XTerm") {
                return window;
            }
        }
        return XCB_NONE;
    }

    // xterm settles at whole character cells (6 × 13 with the fallback font): inside the tile,
    // anchored at its top-left corner, less than one cell short in each direction.
    bool fillsTile(const XFrame& tile) {
        const auto f = x->frame(xterm());
        return f && f->x == tile.x && f->y == tile.y && f->width <= tile.width && f->width > tile.width - 6 &&
               f->height <= tile.height && f->height > tile.height - 13;
    }

    bool expectTerminalIn(const XFrame& tile) {
        if (eventually([&] { return fillsTile(tile); }, patience)) {
            return true;
        }
        const auto f = x->frame(xterm());
        ADD_FAILURE() << "xterm did not settle in " << tile << "; X reports "
                      << (f ? ::testing::PrintToString(*f) : std::string("no window"));
        return false;
    }
};

TEST_F(TerminalTest, XtermBesideTestWindowsKeepsAFullHeightTile) {
    if (!programInstalled("xterm")) {
        GTEST_SKIP() << "xterm is not installed";
    }
    const std::int64_t w1 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::full}}));
    ChildOptions terminal;
    terminal.arguments = {"xterm", "-geometry", "80x24"};
    ASSERT_TRUE(desktop->launch(terminal, "xterm"));
    ASSERT_TRUE(eventually([&] { return xterm() != XCB_NONE; }, patience)) << "xterm did not appear";

    ASSERT_TRUE(expectFrames({{w1, tiles::left}}));
    ASSERT_TRUE(expectTerminalIn(tiles::right));
    // The steps of its size are not a refusal to learn from: once placed, the program stops
    // writing instead of asking again and again.
    EXPECT_TRUE(writesStop(3, 20)) << "the program keeps re-applying frames:\n" << programLog();
    EXPECT_TRUE(logLines("stayed smaller").empty()) << programLog();

    // A third window halves its column; when it closes the terminal is full height again.
    const std::int64_t w3 = open();
    ASSERT_TRUE(expectTerminalIn(tiles::topRight));
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w3, tiles::bottomRight}}));
    act(Action::close, w3);
    EXPECT_TRUE(expectTerminalIn(tiles::right));
    EXPECT_TRUE(expectFrames({{w1, tiles::left}}));
    EXPECT_TRUE(writesStop(3, 20)) << "the program keeps re-applying frames:\n" << programLog();
}

// A client whose window has a title of a mebibyte and no size limits: openbox then takes
// about 400 ms to carry out each frame of it, longer than the program's checks. Nothing that
// window shows on the way is a refusal: nothing is learned or stored, and the windows beside
// it, of another client, end in equal columns with it.
class SlowWindowManagerTest : public EndToEndTest {
protected:
    std::vector<std::string> clientArguments() const override { return {"--title-padding", "1048576"}; }
};

TEST_F(SlowWindowManagerTest, AHugeTitleTeachesNothingAndEndsInEqualColumns) {
#ifdef SASHWRIGHT_TEST_WINDOWS
    auto others = TestWindowsClient::launch(*desktop, SASHWRIGHT_TEST_WINDOWS);
    ASSERT_TRUE(others);
    key("ctrl+alt+super+2"); // columns
    ASSERT_TRUE(others->open());
    const std::int64_t slow = open();
    ASSERT_TRUE(others->open());

    // The other client's windows, found by their process.
    auto framesOfAll = [&] {
        std::vector<XFrame> frames;
        for (xcb_window_t window : x->clients()) {
            const auto pid = x->pid(window).value_or(0);
            if (pid == static_cast<std::uint32_t>(others->pid()) ||
                (pid == static_cast<std::uint32_t>(client->pid()) && window == xid(slow))) {
                if (auto f = x->frame(window)) {
                    frames.push_back(*f);
                }
            }
        }
        std::sort(frames.begin(), frames.end(), [](const XFrame& a, const XFrame& b) { return a.x < b.x; });
        return frames;
    };
    const std::vector<XFrame> columns{{8, 8, 522, 984}, {538, 8, 522, 984}, {1068, 8, 524, 984}};
    EXPECT_TRUE(eventually([&] { return framesOfAll() == columns; }, 30)) << [&] {
        std::ostringstream out;
        for (const auto& f : framesOfAll()) {
            out << f << " ";
        }
        return out.str();
    }();
    ASSERT_TRUE(writesStop(2.0, 30));
    EXPECT_EQ(framesOfAll(), columns);
    for (const char* learning : {"refused to shrink", "stayed smaller", "did not move", "missed"}) {
        EXPECT_TRUE(logLines(learning).empty()) << learning;
    }
    EXPECT_FALSE(std::filesystem::exists(learnedSizesFile())) << contents(learnedSizesFile());
#endif
}

} // namespace
} // namespace sashwright::testing
