// The program as a user lives it: applications open, refuse, hide, move between Spaces
// and displays, and the user drags and resizes; the session keeps the tiling in line.

#include "tests/SashwrightApp/SessionFixture.h"

#include <gmock/gmock.h>

namespace sashwright {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* editorID = "com.example.editor";
constexpr const char* terminalID = "com.example.terminal";

// The window at `number` of the desktop's windows for each entry of the core's order.
std::vector<std::uint64_t> numbers(std::initializer_list<const SimulatedWindow*> windows) {
    std::vector<std::uint64_t> result;
    for (const auto* window : windows) {
        result.push_back(window->number());
    }
    return result;
}

TEST_F(SessionTest, WindowsOfARunningApplicationTakeTheSlotsNearestToThem) {
    auto editor = desktop.launch(editorID, "Editor");
    auto onTheRight = editor.openWindow({900, 300, 400, 300});
    auto onTheLeft = editor.openWindow({50, 300, 400, 300});

    start();
    settle();

    EXPECT_EQ(onTheRight.frame(), right);
    EXPECT_EQ(onTheLeft.frame(), left);
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"));
}

TEST_F(SessionTest, AnApplicationLaunchedWithTwoWindowsHasEachPlacedOnceInOnePass) {
    start();
    auto editor = desktop.launch(editorID, "Editor");
    auto first = editor.openWindow({50, 300, 400, 300});
    auto second = editor.openWindow({900, 300, 400, 300});

    settle();

    // The first window was given the whole display and then half of it within the same
    // batch; only its last frame is written.
    EXPECT_EQ(first.frame(), left);
    EXPECT_EQ(second.frame(), right);
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"));
    EXPECT_EQ(writesTo(first), 1U); // one frame request
    EXPECT_THAT(lines("observer"), ElementsAre("tiling w1 on display-1", "tiling w2 on display-1"));
}

TEST_F(SessionTest, AWindowThatRefusesToShrinkTeachesItsApplicationAMinimum) {
    auto editor = desktop.launch(editorID, "Editor");
    auto wide = editor.openWindow({50, 300, 950, 500}).minimumSize({900, 0});
    auto other = editor.openWindow({1000, 300, 300, 300});

    start();
    settle();

    EXPECT_THAT(lines(), ElementsAre("w1 refused to shrink; minimum for its app is now 900.000000×0.000000"));
    EXPECT_EQ(store().minimum(editorID), (Size{900, 0}));
    auto entries = MinimumSizeStore::decode(fileText());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->at(editorID), (MinimumSizeStore::Entry{900, 0, "Editor"}));

    // The display is laid out again around the learned width.
    EXPECT_EQ(wide.frame(), (Rect{8, 33, 900, 859}));
    EXPECT_EQ(other.frame(), (Rect{916, 33, 516, 859}));
    EXPECT_THAT(
        desktop.log().errors(),
        ElementsAre("w1 missed (8.0, 33.0, 708.0, 859.0), at (8.0, 33.0, 900.0, 859.0) after 450 ms"));

    // The next session reads what was learned for the application's new windows.
    session.reset();
    start();
    auto later = editor.openWindow({100, 100, 950, 600});
    settle();
    const auto* learned = session->state().minimums.get(tiled(later));
    ASSERT_NE(learned, nullptr);
    EXPECT_EQ(*learned, (Size{900, 0}));
}

// The same window stating its minimum in its size hints: the first layout makes room for it,
// so it is written once, refuses nothing and teaches nothing.
TEST_F(SessionTest, AMinimumTheWindowStatesHoldsFromItsFirstPlacement) {
    auto editor = desktop.launch(editorID, "Editor");
    auto wide = editor.openWindow({50, 300, 950, 500}).minimumSize({900, 0}, true);
    auto other = editor.openWindow({1000, 300, 300, 300});

    start();
    settle(3.0);

    EXPECT_EQ(wide.frame(), (Rect{8, 33, 900, 859}));
    EXPECT_EQ(other.frame(), (Rect{916, 33, 516, 859}));
    EXPECT_EQ(writesTo(wide), 1U) << "no second frame: nothing flickers";
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_THAT(desktop.log().errors(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(sizesFile())) << "nothing is learned from a stated minimum";
}

TEST_F(SessionTest, ABusyApplicationTeachesNothing) {
    auto editor = desktop.launch(editorID, "Editor");
    auto first = editor.openWindow({50, 300, 400, 300});
    auto second = editor.openWindow({900, 300, 400, 300});
    editor.busy();

    start();
    settle();

    EXPECT_THAT(lines(), ElementsAre("w1 did not move; its app may be busy, so nothing is learned",
                                     "w2 did not move; its app may be busy, so nothing is learned"));
    EXPECT_FALSE(std::filesystem::exists(sizesFile()));
    EXPECT_TRUE(session->maximums().empty());
    EXPECT_TRUE(session->state().minimums.empty());
    EXPECT_TRUE(session->state().maximums.empty());
    EXPECT_EQ(first.frame(), (Rect{50, 300, 400, 300}));
    EXPECT_EQ(second.frame(), (Rect{900, 300, 400, 300}));
}

TEST_F(SessionTest, ANewerPlacementAbandonsTheCheckOfTheOlderOne) {
    start();
    auto editor = desktop.launch(editorID, "Editor");
    auto first = editor.openWindow({50, 300, 400, 300});
    desktop.advance(0);
    ASSERT_EQ(first.frame(), whole);

    desktop.advance(0.05);
    auto second = editor.openWindow({900, 300, 400, 300});
    settle();

    // Had the first placement's check still run, it would have found the first window off
    // the whole display and written that stale frame over the newer one.
    EXPECT_EQ(first.frame(), left);
    EXPECT_EQ(second.frame(), right);
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 1 of 1 frame(s) in 0 ms; slowest app com.example.editor took 0 ms",
                            "placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"));
}

TEST_F(SessionTest, HidingAndShowingAnApplicationBringsItsWindowsBackInTheirOrder) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    auto terminal = desktop.launch(terminalID, "Terminal");
    auto t = terminal.openWindow({300, 600, 400, 200});
    start();
    settle();

    // The user makes b the main window, so the order is no longer the order of creation.
    b.focus();
    desktop.advance(0);
    session->makeMain();
    settle();
    ASSERT_EQ(order().front(), b.number());

    editor.hide();
    settle();
    EXPECT_EQ(order(), numbers({&t}));
    EXPECT_EQ(t.frame(), whole);
    EXPECT_THAT(lines("observer"), ::testing::Contains("hid 2 window(s)"));

    editor.unhide();
    settle();
    EXPECT_EQ(order(), numbers({&t, &b, &a}));
    const auto tiles = session->state().tiles(0);
    ASSERT_EQ(tiles.size(), 3U);
    EXPECT_THAT(t.frame(), IsAt(tiles[0]));
    EXPECT_THAT(b.frame(), IsAt(tiles[1]));
    EXPECT_THAT(a.frame(), IsAt(tiles[2]));
}

TEST_F(SessionTest, ASpaceSwitchTakesWindowsOutAndBringsThemBackInTheirOrder) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    auto c = editor.openWindow({300, 600, 400, 200});
    auto terminal = desktop.launch(terminalID, "Terminal");
    auto elsewhere = terminal.openWindow({200, 200, 600, 400}).moveToSpace(2);
    start();
    settle();
    c.focus();
    desktop.advance(0);
    session->makeMain();
    settle();
    const auto before = order();
    ASSERT_EQ(before.size(), 3U);
    ASSERT_EQ(before.front(), c.number());
    clearLog();

    desktop.switchToSpace(2);
    settle(2.0);
    EXPECT_EQ(order(), numbers({&elsewhere}));
    EXPECT_EQ(elsewhere.frame(), whole);
    EXPECT_THAT(
        lines("observer"),
        ::testing::Contains("space changed: 0 full screen or minimized, 3 left on another Space, 1 joined, "
                            "read in 0 ms"));

    desktop.switchToSpace(1);
    settle(2.0);
    EXPECT_EQ(order(), before);
    const auto tiles = session->state().tiles(0);
    for (std::size_t slot = 0; slot < before.size(); ++slot) {
        EXPECT_THAT(desktop.window(before[slot]).frame(), IsAt(tiles[slot])) << "slot " << slot;
    }
    (void)a;
    (void)b;
}

TEST_F(SessionTest, AWindowGoneWithoutANotificationIsFoundByTheRepairWithinTwoSeconds) {
    auto editor = desktop.launch(editorID, "Editor");
    auto gone = editor.openWindow({50, 100, 400, 300});
    auto stays = editor.openWindow({900, 100, 400, 300});
    start();
    settle(2.0); // right after a repair pass: the next one is the furthest away
    clearLog();

    gone.vanish();
    desktop.advance(2.0);

    EXPECT_THAT(lines("observer"),
                ::testing::Contains("reconcile: w1 closed without a destroyed notification"));
    EXPECT_FALSE(id(gone));
    EXPECT_EQ(stays.frame(), whole);
}

TEST_F(SessionTest, ACommandDragSwapsTwoTilesAndAHandResizeSnapsBack) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    start();
    settle(1.5);
    // The program's own placements moved and resized both windows; none of it is a drag.
    EXPECT_THAT(lines("drag"), IsEmpty());
    EXPECT_TRUE(session->drags()->drags().empty());

    desktop.holdModifiers(modifierFlag::command);
    desktop.pressButton();
    a.setFrameByUser({300, 60, 708, 859});
    desktop.advance(0.1);
    a.setFrameByUser({800, 60, 708, 859});
    desktop.advance(0.1);
    desktop.releaseButton();
    desktop.holdModifiers(0);
    settle(1.5);

    EXPECT_THAT(lines("drag"), ElementsAre("w1 dropped with ⌘ at 1154.000000, 489.500000"));
    EXPECT_EQ(a.frame(), right);
    EXPECT_EQ(b.frame(), left);
    clearLog();

    desktop.pressButton();
    b.setFrameByUser({8, 33, 600, 859});
    desktop.advance(0.1);
    desktop.releaseButton();
    settle(1.0);

    EXPECT_THAT(lines("drag"), ElementsAre("w2 resized by hand; back to its tile"));
    EXPECT_EQ(b.frame(), left);
    EXPECT_EQ(a.frame(), right);

    // Putting it back is the program's own move, not another drag.
    settle(3.0);
    EXPECT_THAT(lines("drag"), ElementsAre("w2 resized by hand; back to its tile"));
}

TEST_F(SessionTest, WhilePausedAHandResizeStaysAndResumingLaysEverythingOut) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    start();
    settle(1.5);

    // The shell pauses tiling.
    session->paused = true;
    ++session->controller().generation;
    session->handle({TilingEvent::pauseChanged(true)});
    desktop.clearWrites();

    desktop.pressButton();
    a.setFrameByUser({8, 33, 600, 500});
    desktop.advance(0.1);
    desktop.releaseButton();
    settle(1.5);
    EXPECT_EQ(a.frame(), (Rect{8, 33, 600, 500}));
    EXPECT_THAT(desktop.writes(), IsEmpty());
    EXPECT_THAT(lines("drag"), IsEmpty());

    session->paused = false;
    session->handle({TilingEvent::pauseChanged(false)});
    settle();
    EXPECT_EQ(a.frame(), left);
    EXPECT_EQ(b.frame(), right);
}

TEST_F(SessionTest, MinimisingIsNeitherADragNorARefusal) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    start();
    settle(1.5);
    clearLog();

    // A click on the minimise button, then the window manager's animation: for about
    // 160 ms the window reports frames shrinking towards the Dock before it is hidden.
    desktop.pressButton();
    desktop.advance(0.05);
    desktop.releaseButton();
    for (int step = 1; step <= 10; ++step) {
        const double shrink = 1.0 - step * 0.09;
        a.setFrameByUser({8 + 300 * step * 0.1, 33 + 80 * step * 0.1, 708 * shrink, 859 * shrink});
        desktop.advance(0.016);
    }
    a.minimize();
    settle(2.0);

    EXPECT_EQ(b.frame(), whole);
    EXPECT_THAT(lines("drag"), IsEmpty());
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_TRUE(session->maximums().empty());
    EXPECT_FALSE(std::filesystem::exists(sizesFile()));
}

// Where the window manager tells of full screen (X11), the other windows take the room at
// once and give it back at once, well before the next repair pass.
TEST_F(SessionTest, FullScreenInAndOutReflowsAtOnce) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    start();
    settle(2.0); // right after a repair pass: the next one is the furthest away
    clearLog();

    a.setFullScreen(true, true);
    settle(0.3);
    EXPECT_EQ(b.frame(), whole);
    EXPECT_THAT(lines("observer"), Contains("full screen w1"));

    a.setFullScreen(false, true);
    settle(0.3);
    EXPECT_EQ(a.frame(), right) << "tiled again beside the other";
    EXPECT_EQ(b.frame(), left);
    EXPECT_THAT(lines("observer"), Contains("back from full screen w1"));
    EXPECT_THAT(lines("observer"), Not(Contains(HasSubstr("reconcile"))));
}

// A window the user maximises goes back to its tile, as after a resize by hand, whether or not
// a button was down; while paused it stays as the user made it.
TEST_F(SessionTest, AMaximisedWindowGoesBackToItsTileUnlessPaused) {
    const Rect display{0, 25, 1440, 875};
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    start();
    settle(2.0);
    clearLog();

    a.maximizeByUser(display);
    settle(0.5);
    EXPECT_EQ(a.frame(), left);
    EXPECT_EQ(b.frame(), right);
    EXPECT_THAT(lines("drag"), ElementsAre("w1 maximized by hand; back to its tile"));
    EXPECT_THAT(lines(), IsEmpty()) << "no refusal is learned";

    session->paused = true;
    ++session->controller().generation;
    session->handle({TilingEvent::pauseChanged(true)});
    b.maximizeByUser(display);
    settle(2.0);
    EXPECT_EQ(b.frame(), display);
}

TEST_F(SessionTest, APluggedInDisplayIsLaidOutWithItsStoredLayout) {
    LayoutPreference{Layout::grid, SideFraction::half}.save("display-1", desktop.preferences());
    LayoutPreference{Layout::rows, SideFraction::half}.save("display-2", desktop.preferences());
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    start();
    settle();

    desktop.addDisplay({1440, 0, 1440, 900});
    session->displaysChanged();
    settle();
    ASSERT_EQ(session->screens().size(), 2U);
    ASSERT_EQ(session->state().displays.size(), 2U);
    EXPECT_EQ(session->state().displays[1].layout, Layout::rows);

    auto top = editor.openWindow({1600, 100, 400, 300});
    auto bottom = editor.openWindow({1600, 500, 400, 300});
    settle();
    EXPECT_EQ(top.frame(), (Rect{1448, 8, 1424, 438}));
    EXPECT_EQ(bottom.frame(), (Rect{1448, 454, 1424, 438}));
    EXPECT_EQ(a.frame(), whole);
}

TEST_F(SessionTest, ExcludingAnApplicationFloatsItsWindowsWhereTheyAre) {
    auto editor = desktop.launch(editorID, "Editor");
    auto a = editor.openWindow({50, 100, 400, 300});
    auto b = editor.openWindow({900, 100, 400, 300});
    auto terminal = desktop.launch(terminalID, "Terminal");
    auto t = terminal.openWindow({300, 600, 400, 200});
    start();
    settle();
    const auto aFrame = a.frame();
    const auto bFrame = b.frame();
    clearLog();
    desktop.clearWrites();

    excluded.insert(editorID);
    session->setExcluded(editorID, true);
    settle();

    EXPECT_THAT(lines(), ElementsAre("excluding 2 window(s)"));
    EXPECT_EQ(a.frame(), aFrame);
    EXPECT_EQ(b.frame(), bFrame);
    EXPECT_EQ(writesTo(a) + writesTo(b), 0U);
    EXPECT_EQ(t.frame(), whole);

    // A window the excluded application opens now floats too.
    auto c = editor.openWindow({300, 300, 500, 400});
    settle();
    EXPECT_EQ(c.frame(), (Rect{300, 300, 500, 400}));
    EXPECT_EQ(t.frame(), whole);
    clearLog();

    excluded.erase(editorID);
    session->setExcluded(editorID, false);
    settle();
    EXPECT_THAT(lines(), ElementsAre("tiling 3 window(s)"));
    EXPECT_TRUE(session->state().displays[0].floating.empty());
    EXPECT_EQ(session->state().order().size(), 4U);
}

// A terminal takes only whole character cells, here 6 × 13 points over a base of 4, so
// every frame it is given comes out a little short. Each layout that includes it writes it
// once and leaves it at the nearest whole cell: no re-writes, no misses, no limits, and its
// tile stays whole.
TEST_F(SessionTest, ATerminalThatComesOutAStepSmallerIsWrittenOncePerLayoutAndKeepsItsTile) {
    auto terminal = desktop.launch(terminalID, "Terminal");
    auto shell = terminal.openWindow({100, 100, 604, 394}).resizeIncrements({6, 13}, {4, 4});
    auto editor = desktop.launch(editorID, "Editor");
    auto other = editor.openWindow({900, 100, 400, 300});
    // Nothing was refused, so nothing is said about it and nothing is learned.
    const auto quiet = [&] {
        EXPECT_THAT(desktop.log().errors(), IsEmpty());
        EXPECT_THAT(lines(), IsEmpty());
        EXPECT_TRUE(session->maximums().empty());
        EXPECT_TRUE(session->state().maximums.empty());
    };
    start();
    settle(2.0);

    // Its tile is (8, 33, 708, 859); the nearest whole cells are 706 × 849.
    EXPECT_EQ(shell.frame(), (Rect{8, 33, 706, 849}));
    EXPECT_EQ(writesTo(shell), 1U) << "one frame request";
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 2 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"));
    quiet();

    // A later layout that leaves its tile alone writes it once more, and only that.
    clearLog();
    desktop.clearWrites();
    session->handle({TilingEvent::layoutChosen(Layout::columns, session->state().displays[0].display.id)});
    settle(10.0);
    EXPECT_EQ(shell.frame(), (Rect{8, 33, 706, 849}));
    EXPECT_EQ(writesTo(shell), 1U);
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 1 of 2 frame(s) in 0 ms; slowest app com.example.editor took 0 ms"));
    quiet();

    // Given the whole display later, it fills it to the last whole cell: nothing capped it.
    clearLog();
    desktop.clearWrites();
    other.close();
    settle(2.0);
    EXPECT_EQ(shell.frame(), (Rect{8, 33, 1420, 849}));
    EXPECT_EQ(writesTo(shell), 1U);
    EXPECT_THAT(lines("controller"),
                ElementsAre("placed 1 of 1 frame(s) in 0 ms; slowest app com.example.terminal took 0 ms"));

    quiet();
    EXPECT_EQ(session->state().tiles(0), std::vector<Rect>{whole});
}

// A window that sizes in cells and also stops far short of its tile does refuse it: the
// shortfall is learned as its application's maximum and the display is laid out around it.
TEST_F(SessionTest, ATerminalFarSmallerThanItsTileStillTeachesAMaximum) {
    auto terminal = desktop.launch(terminalID, "Terminal");
    auto shell =
        terminal.openWindow({100, 100, 400, 394}).resizeIncrements({6, 13}, {4, 4}).maximumSize({502, 0});
    auto editor = desktop.launch(editorID, "Editor");
    auto other = editor.openWindow({900, 100, 400, 300});
    start();
    settle(2.0);

    EXPECT_THAT(lines(), ElementsAre("w1 came out a step short of (8.0, 33.0, 708.0, 859.0), at (8.0, 33.0, "
                                     "502.0, 849.0); its app sizes in steps, so no maximum is learned",
                                     "w1 stayed smaller; maximum for its app is now 502.000000×0.000000"));
    EXPECT_EQ(desktop.log().count("re-applying 1 frame(s) an app changed"), 2U);
    EXPECT_EQ(session->maximums().at(terminalID), (Size{502, 0}));
    EXPECT_EQ(shell.frame(), (Rect{8, 33, 502, 849}));
    EXPECT_EQ(other.frame(), (Rect{518, 33, 914, 859}));
}

// A window manager that is far behind (a client with a huge title makes openbox take about
// 400 ms a frame) carries frames out late, position and size apart. Nothing half way is
// taken for a refusal: nothing is learned, nothing is stored, and the windows end in equal
// columns, whether the placement runs inline (nothing blocks) or on workers.
class SlowWindowManagerTest : public SessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SlowWindowManagerTest, NothingIsLearnedFromAFrameHalfCarriedOut) {
    desktop.setCallsMayBlock(GetParam());
    desktop.slowWindowManager(0.3, 0.35);
    start();
    session->handle({TilingEvent::layoutChosen(Layout::columns, session->state().displays[0].display.id)});
    auto editor = desktop.launch(editorID, "Editor");
    auto terminal = desktop.launch(terminalID, "Terminal");
    std::vector<SimulatedWindow> windows{editor.openWindow({40, 60, 900, 700}),
                                         terminal.openWindow({500, 100, 300, 200}),
                                         editor.openWindow({100, 400, 1200, 300})};
    settle(10.0);

    EXPECT_THAT(lines(), IsEmpty()) << "no refusal, no did-not-move";
    EXPECT_TRUE(desktop.log().errors().empty());
    EXPECT_FALSE(std::filesystem::exists(sizesFile()));
    EXPECT_TRUE(session->maximums().empty());
    std::vector<Rect> frames;
    for (const auto& window : windows) {
        frames.push_back(window.frame());
    }
    std::sort(frames.begin(), frames.end(), [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); });
    const double width = (1440 - 4 * 8) / 3.0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_THAT(frames[i], IsAt((Rect{8 + i * (width + 8), 33, width, 859}))) << "column " << i + 1;
    }
    EXPECT_THAT(lines("controller"), Not(Contains(HasSubstr("re-applying")))) << "a late frame is no miss";
}

INSTANTIATE_TEST_SUITE_P(SessionTest, SlowWindowManagerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "onWorkers" : "inline"; });

// Hundreds of windows open at once and the window manager works through its backlog for
// seconds, long after the last check of many placements. Every window still reaches its
// tile, and nothing is learned on the way.
TEST_F(SessionTest, AtScaleEveryWindowReachesItsTileAfterAWindowManagerBacklog) {
    desktop.setCallsMayBlock(false);
    // 300 frames at 24 ms each: a backlog of more than seven seconds.
    desktop.slowWindowManager(0.012, 0.012, true, true);
    desktop.addDisplay({1440, 0, 1440, 900});
    start();
    std::vector<SimulatedWindow> windows;
    for (int a = 0; a < 30; ++a) {
        auto app = desktop.launch("org.example.app" + std::to_string(a), "App " + std::to_string(a));
        for (int w = 0; w < 10; ++w) {
            windows.push_back(app.openWindow({100.0 + (a % 2) * 1440 + w * 7, 100.0 + w * 5, 600, 400}));
        }
    }
    settle(60.0);

    EXPECT_THAT(lines(), IsEmpty()) << "no refusal, no did-not-move";
    EXPECT_FALSE(std::filesystem::exists(sizesFile()));
    EXPECT_THAT(lines("controller"), Contains(HasSubstr("still being carried out")))
        << "the checks ended before the window manager did";
    for (const auto& window : windows) {
        EXPECT_LE(writesTo(window), 2U) << "window " << window.number();
        const auto id = tiled(window);
        EXPECT_TRUE(session->controller().isAtTarget(id, window.frame()))
            << "window " << window.number() << " at " << toString(window.frame());
    }
}

} // namespace
} // namespace sashwright
