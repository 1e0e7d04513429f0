// The mouse, through XTEST: a window dragged with Super held and dropped on another tile swaps
// with it; a window resized by hand (Alt + right button, openbox's resize) returns to its tile.

#include "tests/e2e/EndToEndTest.h"

#include <gtest/gtest.h>

namespace sashwright::testing {
namespace {

class DragTest : public EndToEndTest {
protected:
    static std::string at(int value) { return std::to_string(value); }
};

TEST_F(DragTest, SuperDragOntoAnotherTileSwapsTheTwo) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));

    // Grab w1 in its middle and carry it, in steps as a hand does, to the middle of w2's tile.
    xdotool({"mousemove", "402",  "500",       "keydown", "super",   "mousedown", "1", //
             "mousemove", "420",  "500",       "sleep",   "0.05",    "mousemove", "700",   "500",
             "sleep",     "0.05", "mousemove", "1000",    "500",     "sleep",     "0.05",  "mousemove",
             "1198",      "500",  "sleep",     "0.1",     "mouseup", "1",         "keyup", "super"});
    EXPECT_TRUE(expectFrames({{w1, tiles::right}, {w2, tiles::left}}));
}

TEST_F(DragTest, PlainDragWithoutSuperIsLeftAlone) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));

    // openbox's own Alt-drag moves the window; without Super the program does not swap.
    xdotool({"mousemove", "402",  "500", "keydown", "alt",  "mousedown", "1", //
             "mousemove", "420",  "500", "sleep",   "0.05", "mousemove", "700", "500",   "sleep", "0.05",
             "mousemove", "1000", "500", "sleep",   "0.1",  "mouseup",   "1",   "keyup", "alt"});
    const auto dropped = frame(w1);
    ASSERT_TRUE(dropped);
    ASSERT_NE(*dropped, tiles::left) << "openbox did not move the window";
    EXPECT_TRUE(framesStay({{w1, *dropped}, {w2, tiles::right}}, 1.5));
}

TEST_F(DragTest, HandResizeSnapsBackToTheTile) {
    const std::int64_t w1 = open();
    const std::int64_t w2 = open();
    ASSERT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));

    // Alt + right-button drag near the bottom right corner shrinks the window from that corner.
    xdotool({"mousemove", "700", "900", "keydown", "alt",  "mousedown", "3", //
             "mousemove", "680", "880", "sleep",   "0.05", "mousemove", "600", "800",   "sleep", "0.05",
             "mousemove", "500", "700", "sleep",   "0.1",  "mouseup",   "3",   "keyup", "alt"});
    ASSERT_TRUE(expectLogLine("resized by hand"));
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
}

} // namespace
} // namespace sashwright::testing
