// The mouse, through XTEST: a window dragged with Super held and dropped on another tile swaps
// with it; a window resized by hand at its border returns to its tile.

#include "tests/e2e/EndToEndTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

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
    dragWindow(xid(w1), superKey, 1198, 500);
    EXPECT_TRUE(expectFrames({{w1, tiles::right}, {w2, tiles::left}}));
}

TEST_F(DragTest, PlainDragWithoutSuperIsLeftAlone) {
    // openbox's own Alt-drag moves the window; without Super the program does not swap.
    dragWindow(xid(w1), altKey, 1000, 500);
    const auto dropped = frame(w1);
    ASSERT_TRUE(dropped);
    ASSERT_NE(*dropped, tiles::left) << "openbox did not move the window";
    EXPECT_TRUE(framesStay({{w1, *dropped}, {w2, tiles::right}}, 1.5));
}

TEST_F(DragTest, HandResizeSnapsBackToTheTile) {
    // The left button on the grip at the bottom right corner shrinks the window from there.
    // openbox takes the first move past its threshold for the start of the resize and carries
    // out the moves after it: nudged until the window shrinks, then the pointer goes in steps,
    // each once the window's corner has followed the last.
    const std::size_t holds = handHolds();
    x->movePointer(794, 990);
    x->button(1, true);
    int nudge = 0;
    ASSERT_TRUE(eventually(
        [&] {
            x->movePointer(780 - nudge % 2, 975 - nudge % 2);
            ++nudge;
            const auto now = frame(w1);
            return now && now->width < tiles::left.width && now->height < tiles::left.height;
        },
        patience))
        << "openbox did not take the resize\n"
        << describeDesktop();
    for (const auto& [px, py] : {std::pair{700, 900}, std::pair{600, 800}}) {
        x->movePointer(px, py);
        EXPECT_TRUE(eventually(
            [&] {
                const auto now = frame(w1);
                return now && std::abs(now->x + now->width - px) <= 4 && std::abs(now->y + now->height - py) <= 4;
            },
            patience))
            << "the window's corner did not follow the pointer to " << px << ", " << py << "\n"
            << describeDesktop();
    }
    awaitHandHold(holds);
    x->button(1, false);
    awaitPointerReleased();
    ASSERT_TRUE(expectLogLine("resized by hand"));
    EXPECT_TRUE(expectFrames({{w1, tiles::left}, {w2, tiles::right}}));
}

} // namespace
} // namespace sashwright::testing
