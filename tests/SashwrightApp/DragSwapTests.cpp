/*
 * Exercises DragSwap, the detector that follows hand moves and resizes of tiled windows by
 * sampling their frames while the mouse button is down. A ⌘ drop onto another tile becomes a swap
 * request, and a plain hand resize puts the window back to its tile. The fixture routes the
 * simulated desktop's window notifications through a WindowRegistry into the detector, with a
 * WindowController doing the placements and a recorder keeping the emitted events. Tests play the
 * button, the modifiers and the frames dragged through, and let virtual time run so the sampler's
 * timer fires.
 */
#include "SashwrightApp/DragSwap.h"

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/WindowController.h"
#include "SashwrightApp/WindowRegistry.h"
#include "tests/SashwrightCore/Printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// The tiles of a 1440 × 900 display with no menu bar and a gap of 8: 8 + 708 + 8 + 708 + 8 = 1440
// across and 8 + 884 + 8 = 900 down, so the right tile starts at 724.
const Rect leftTile{8, 8, 708, 884};
const Rect rightTile{724, 8, 708, 884};
constexpr ModifierFlags command = modifierFlag::command;

// Two tiled windows side by side, placed by the controller a while ago, with every move
// and resize notification of a tiled window handed to the detector as the observer does.
class DragSwapTest : public ::testing::Test {
protected:
    DragSwapTest() {
        desktop.addDisplay({0, 0, 1440, 900});
        controller.emplace(registry, desktop.platform());
        drags.emplace(registry, *controller, desktop.platform());
        // Emitted events are kept in events, and restorable answers whether a hand resize may be
        // undone; the resize cases switch it off for paused tiling.
        drags->emit = [this](const TilingEvent& event) { events.push_back(event); };
        drags->canRestore = [this](WindowID) { return restorable; };

        auto a = desktop.launch("com.example.a", "A");
        auto b = desktop.launch("com.example.b", "B");
        observe(a);
        observe(b);
        left = a.openWindow({100, 50, 900, 900});
        right = b.openWindow({300, 50, 900, 900});
        leftID = tile(*left);
        rightID = tile(*right);
        // This placement is the controller's generation 1, which later tests compare against. The
        // 1.5 s run puts it well in the past, and clearing the log leaves lines() with only the
        // test's own messages.
        controller->apply({{leftID, leftTile}, {rightID, rightTile}});
        desktop.advance(1.5);
        desktop.log().clear();
    }

    void observe(const SimulatedApp& app) {
        auto observed = desktop.platform().windows.observe(app.pid(), [this](const WindowEvent& event) {
            auto id = registry.id(event.window);
            const bool moved = event.kind == WindowEventKind::moved || event.kind == WindowEventKind::resized;
            // Only moves and resizes of registered, tiled windows reach the detector, and only
            // while it exists, so resetting drags cuts it off from further notifications.
            if (drags && id && registry.isTiled(*id) && moved) {
                drags->moved(*id, event.kind == WindowEventKind::resized);
            }
        });
        observers.push_back(std::move(*observed));
    }

    WindowID tile(const SimulatedWindow& window) {
        auto id = registry.registerWindow(window.handle(), window.pid());
        registry.setTiled(*id, true);
        return *id;
    }

    // The user moves the window through these frames, one sampling interval apart.
    void dragThrough(SimulatedWindow& window, const std::vector<Rect>& frames) {
        // Each frame is followed by one sampling interval of virtual time, so the sampler gets to
        // read it before the next frame replaces it.
        for (const auto& frame : frames) {
            window.setFrameByUser(frame);
            desktop.advance(DragSwap::samplingInterval);
        }
    }

    std::vector<std::string> lines() { return desktop.log().messages("drag"); }

    SimulatedDesktop desktop;
    WindowRegistry registry;
    std::optional<WindowController> controller;
    std::optional<DragSwap> drags;
    std::vector<Subscription> observers;
    std::optional<SimulatedWindow> left;
    std::optional<SimulatedWindow> right;
    WindowID leftID;
    WindowID rightID;
    std::vector<TilingEvent> events;
    bool restorable = true;
};

TEST_F(DragSwapTest, ACommandDragOntoAnotherTileAsksForASwapAtTheCentreOfTheDrop) {
    desktop.pressButton();
    desktop.holdModifiers(command);
    dragThrough(*left, {{100, 20, 708, 884}, {400, 25, 708, 884}, {700, 20, 708, 884}});
    EXPECT_TRUE(drags->isSampling());
    ASSERT_EQ(drags->drags().size(), 1u);
    EXPECT_TRUE(drags->drags().at(leftID).command);

    desktop.releaseButton();
    // After the release the frame must stay still for a while. At 0.09 s nothing has been emitted
    // yet; by 0.15 s in all, the swap request is out and the drag is forgotten.
    desktop.advance(0.09);
    EXPECT_TRUE(events.empty()) << "the frame has not been still long enough";
    desktop.advance(0.06);

    // The drop point is the centre of the last frame, (700 + 708 / 2, 20 + 884 / 2) = (1054, 462),
    // which lies inside the right tile.
    EXPECT_EQ(events, (std::vector<TilingEvent>{TilingEvent::swapRequested(leftID, Point{1054, 462})}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"w1 dropped with ⌘ at 1054.000000, 462.000000"}));
    EXPECT_FALSE(drags->isSampling());
    EXPECT_TRUE(drags->drags().empty());
}

// Whether ⌘ counts is decided by the last sample with the button down, or by the release
// itself when ⌘ is down at that moment.
struct CommandCase {
    const char* name;
    // The modifiers held during the first samples, during one more sample with the button still
    // down, and at the moment of release.
    ModifierFlags whileDragging;
    ModifierFlags lastSampleDown;
    ModifierFlags atRelease;
    bool swaps;
};

class DragSwapCommandTest : public DragSwapTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(DragSwapCommandTest, CommandSemantics) {
    const auto& c = GetParam();
    desktop.pressButton();
    desktop.holdModifiers(c.whileDragging);
    // Both frames leave the window's centre at (1054, 462) inside the right tile, so a ⌘ that
    // counts yields exactly one swap request and one log line.
    dragThrough(*left, {{200, 20, 708, 884}, {700, 20, 708, 884}});
    desktop.holdModifiers(c.lastSampleDown);
    desktop.advance(DragSwap::samplingInterval);
    desktop.holdModifiers(c.atRelease);
    desktop.releaseButton();
    desktop.advance(0.5);

    EXPECT_EQ(events.size(), c.swaps ? 1u : 0u);
    EXPECT_EQ(lines().size(), c.swaps ? 1u : 0u);
    EXPECT_FALSE(drags->isSampling());
}

// Letting ⌘ go before the last sample cancels the drop unless ⌘ is down again at the release, and
// extra modifiers beside ⌘ do not stop it from counting.
INSTANTIATE_TEST_SUITE_P(Modifiers, DragSwapCommandTest,
                         ::testing::Values(CommandCase{"heldThroughout", command, command, command, true},
                                           CommandCase{"letGoBeforeTheButton", command, 0, 0, false},
                                           CommandCase{"pressedOnlyAtRelease", 0, 0, command, true},
                                           CommandCase{"neverPressed", 0, 0, 0, false},
                                           CommandCase{"withOtherModifiers", modifierFlag::option | command,
                                                       modifierFlag::shift | command, command, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hand resize puts the window back to its tile only when it is clearly a resize, tiling
// is not paused and ⌘ is not held; with ⌘ it is a drop at the centre of the new frame.
struct ResizeCase {
    const char* name;
    // Points added to the left tile's width, with origin and height kept; restorable feeds
    // canRestore, and drop is the swap point expected when ⌘ turns the resize into a drop.
    double widthChange;
    bool restorable;
    ModifierFlags modifiers;
    bool restored;
    std::optional<Point> drop;
};

class DragSwapResizeTest : public DragSwapTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(DragSwapResizeTest, HandResizes) {
    const auto& c = GetParam();
    restorable = c.restorable;
    const Rect resized{leftTile.origin, Size{leftTile.width() + c.widthChange, leftTile.height()}};
    const auto generation = controller->generation;

    desktop.pressButton();
    desktop.holdModifiers(c.modifiers);
    dragThrough(*left, {resized});
    // The extra interval samples the resized frame a second time with the button still down.
    desktop.advance(DragSwap::samplingInterval);
    desktop.releaseButton();
    desktop.advance(0.5);

    if (c.restored) {
        EXPECT_EQ(lines(), (std::vector<std::string>{"w1 resized by hand; back to its tile"}));
        // A restore is one more apply by the controller: its generation goes up by one and the
        // tile is written back.
        EXPECT_EQ(controller->generation, generation + 1);
        EXPECT_EQ(left->frame(), leftTile);
    } else {
        EXPECT_EQ(controller->generation, generation);
        EXPECT_EQ(left->frame(), resized);
    }
    if (c.drop) {
        EXPECT_EQ(events, (std::vector<TilingEvent>{TilingEvent::swapRequested(leftID, *c.drop)}));
    } else {
        EXPECT_TRUE(events.empty());
    }
    // The restore's own writes were not taken for another drag.
    EXPECT_FALSE(drags->isSampling());
    desktop.advance(2.0);
    EXPECT_EQ(controller->generation, generation + (c.restored ? 1 : 0));
}

// A change of 3 points is not taken for a resize, while 5 in either direction is. withCommand
// makes the frame 758 wide at (8, 8), so its centre is (8 + 379, 8 + 442) = (387, 450).
INSTANTIATE_TEST_SUITE_P(Resizes, DragSwapResizeTest,
                         ::testing::Values(ResizeCase{"threePoints", 3, true, 0, false, std::nullopt},
                                           ResizeCase{"fivePoints", -5, true, 0, true, std::nullopt},
                                           ResizeCase{"fiftyPoints", 50, true, 0, true, std::nullopt},
                                           ResizeCase{"whilePaused", 50, false, 0, false, std::nullopt},
                                           ResizeCase{"withCommand", 50, true, command, false,
                                                      Point{387, 450}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DragSwapTest, AWindowMinimisedAfterAHandResizeIsLeftAlone) {
    desktop.pressButton();
    // A frame 100 points wider is a clear resize, yet minimising right after the release leaves
    // the generation at 1, the constructor's placement alone.
    dragThrough(*left, {{8, 8, 808, 884}});
    desktop.releaseButton();
    left->minimize(false);
    desktop.advance(0.5);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(controller->generation, 1);
}

// The controller's writes, its re-writes, and an application moving a window back right
// after a write all report moves; none of them is a drag.
TEST_F(DragSwapTest, TheProgramsOwnPlacementsAreNeverTakenForDrags) {
    // The app undoes the next write once, so the controller re-applies it; both writes happen with
    // the button and ⌘ down, as a drag would have them.
    left->movesBackAfterWrites(1);
    desktop.pressButton();
    desktop.holdModifiers(command);
    controller->apply({{leftID, rightTile}, {rightID, leftTile}});
    desktop.advance(0.3);
    EXPECT_FALSE(drags->isSampling());
    EXPECT_EQ(desktop.log().count("re-applying 1 frame(s) an app changed"), 1u);

    // Well after the placement, a move that leaves the window within a point of its tile.
    desktop.advance(1.5);
    // After the swap the right window holds leftTile, and this frame differs from it by half a
    // point in x and one point in height.
    right->setFrameByUser({8.5, 8, 708, 885});
    desktop.advance(0.5);
    EXPECT_FALSE(drags->isSampling());

    desktop.releaseButton();
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(lines().empty());
}

TEST_F(DragSwapTest, ACommandDropBackOntoItsOwnTileDoesNothing) {
    desktop.pressButton();
    desktop.holdModifiers(command);
    // The last frame's centre, (362.5, 450.5), lies in the window's own left tile, so there is no
    // other tile to swap with.
    dragThrough(*left, {{300, 20, 708, 884}, {20, 10, 708, 884}, {8.5, 8.5, 708, 884}});
    desktop.releaseButton();
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(drags->isSampling());
}

// A window that moves with ⌘ down but without the button ever being down was not dragged:
// a keyboard shortcut or an animation moved it.
TEST_F(DragSwapTest, AMoveWithoutTheButtonIsNoDrop) {
    desktop.holdModifiers(command);
    dragThrough(*left, {{600, 40, 708, 884}, {700, 60, 708, 884}});
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(drags->isSampling());
}

TEST_F(DragSwapTest, AWindowHeldForTwoMinutesIsDroppedSilently) {
    desktop.pressButton();
    desktop.holdModifiers(command);
    dragThrough(*left, {{700, 20, 708, 884}});
    // The drag is still tracked 119.9 s after its frame was sampled. It is gone 0.1 s later
    // without an event, and the release that follows emits nothing either.
    desktop.advance(119.9);
    EXPECT_EQ(drags->drags().size(), 1u);
    desktop.advance(0.1);
    EXPECT_TRUE(drags->drags().empty());
    EXPECT_FALSE(drags->isSampling());

    desktop.releaseButton();
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(lines().empty());
}

TEST_F(DragSwapTest, AWindowThatStopsBeingATileIsForgotten) {
    desktop.pressButton();
    desktop.holdModifiers(command);
    dragThrough(*left, {{700, 20, 708, 884}});
    dragThrough(*right, {{20, 20, 708, 884}});
    EXPECT_EQ(drags->drags().size(), 2u);

    // One window leaves tiling and the other closes; a single sampling interval then forgets both
    // drags and stops the sampler.
    registry.setTiled(leftID, false);
    right->vanish();
    desktop.advance(DragSwap::samplingInterval);
    EXPECT_TRUE(drags->drags().empty());
    EXPECT_FALSE(drags->isSampling());
    desktop.releaseButton();
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
}

TEST_F(DragSwapTest, StopForgetsEverything) {
    desktop.pressButton();
    desktop.holdModifiers(command);
    dragThrough(*left, {{700, 20, 708, 884}});
    // stop clears the drags and halts sampling at once, with no time passing.
    drags->stop();
    EXPECT_FALSE(drags->isSampling());
    EXPECT_TRUE(drags->drags().empty());
    desktop.releaseButton();
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
}

TEST_F(DragSwapTest, TheSamplerEndsWithItsDetector) {
    desktop.pressButton();
    dragThrough(*left, {{700, 20, 708, 884}});
    // Destroying the detector mid-drag removes exactly one scheduled item from the run loop, its
    // sampling timer.
    const auto scheduled = desktop.runLoop().scheduledCount();
    drags.reset();
    EXPECT_EQ(desktop.runLoop().scheduledCount(), scheduled - 1);
    desktop.releaseButton();
    desktop.advance(0.5);
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace sashwright
