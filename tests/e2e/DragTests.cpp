// The mouse, through XTEST: a window dragged with Super held and dropped on another tile swaps
// with it; a window resized by hand at its border returns to its tile.

#include "tests/e2e/EndToEndTest.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

class DragTest : public EndToEndTest {
protected:
    // Two windows side by side, placed a while ago: the program takes moves within a second of
    // its own writes for echoes of them, and a hand comes later than that.
    void SetUp() override {
        EndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        w1 = open();
        w2 = open();
        ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
        ASSERT_TRUE(writesStop(1.2)) << "the program keeps writing frames";
    }

    std::int64_t w1 = 0;
    std::int64_t w2 = 0;
};

TEST_F(DragTest, SuperDragOntoAnotherTileSwapsTheTwo) {
    // openbox as shipped moves windows on Alt-drag only: the program hands the Super-drag to it.
    dragWindow(xid(w1), "super", 1198, 500);
    EXPECT_TRUE(expectFrames({{w1, tiles::right}, {w2, tiles::left}}));
}

TEST_F(DragTest, PlainDragWithoutSuperIsLeftAlone) {
    // openbox's own Alt-drag moves the window; without Super the program does not swap.
    dragWindow(xid(w1), "alt", 1000, 500);
    const auto dropped = frame(w1);
    ASSERT_TRUE(dropped);
    ASSERT_NE(*dropped, tiles::left) << "openbox did not move the window";
    EXPECT_TRUE(framesStay({{w1, *dropped}, {w2, tiles::right}}, 1.5));
}

TEST_F(DragTest, HandResizeSnapsBackToTheTile) {
    // The left button on the grip at the bottom right corner shrinks the window from there.
    xdotool({"mousemove", "794", "990", "mousedown", "1",    "mousemove", "780", "975", "sleep", "0.05", //
             "mousemove", "700", "900", "sleep",     "0.05", "mousemove", "600", "800", "sleep", "0.1",
             "mouseup",   "1"});
    ASSERT_TRUE(expectLogLine("resized by hand"));
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
}

} // namespace
} // namespace sashwright::testing
