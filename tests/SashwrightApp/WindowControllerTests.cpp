/*
 * Tests WindowController, which takes a list of frame commands, groups them by application, reads
 * and writes each window, and logs one placement line per pass. After a pass, timed checks on the
 * run loop re-write frames an application changed, at most twice, and then report a miss through
 * the `missed` callback. The class under test runs on a SimulatedDesktop with one 1440 × 900
 * display, a WindowRegistry whose windows are marked tiled, and a fake clock that moves only when
 * a test advances it. A generation counter lets a newer placement, or a bump by hand, make pending
 * checks do nothing. A final test runs each application group on real threads to show that every
 * result reaches the controller.
 */
#include "SashwrightApp/WindowController.h"

#include "Platforms/Simulated/SimulatedDesktop.h"
#include "SashwrightApp/WindowRegistry.h"
#include "tests/SashwrightCore/Printers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sashwright {
namespace {

// One `missed` report as the callback received it. `before` is the frame read before the placement
// and is empty when that read failed. Defaulted equality lets whole vectors be compared with
// EXPECT_EQ, and PrintTo makes a failing comparison readable.
struct Miss {
    WindowID window;
    Rect asked;
    Rect actual;
    std::optional<Rect> before;

    friend bool operator==(const Miss&, const Miss&) = default;
    friend void PrintTo(const Miss& m, std::ostream* os) {
        *os << toString(m.window) << " asked " << toString(m.asked) << " at " << toString(m.actual)
            << " before " << (m.before ? toString(*m.before) : "none");
    }
};

class WindowControllerTest : public ::testing::Test {
protected:
    // The controller sits in an optional so a test can destroy it while a check is still pending.
    // The callback is set only after emplace, so the first apply already reports through it.
    WindowControllerTest() {
        desktop.addDisplay({0, 0, 1440, 900});
        controller.emplace(registry, desktop.platform());
        // Both vectors grow together, so reportedSteps[i] belongs to misses[i].
        controller->missed = [this](WindowID id, const Rect& asked, const Rect& actual,
                                    const std::optional<Rect>& before, const Size& steps) {
            misses.push_back({id, asked, actual, before});
            reportedSteps.push_back(steps);
        };
    }

    // Registers the window and hands it to the tiling, as the observer would.
    WindowID tile(const SimulatedWindow& window) {
        auto id = registry.registerWindow(window.handle(), window.pid());
        registry.setTiled(*id, true);
        return *id;
    }

    // Returns every controller message logged so far, not just new ones, so a size of 1 after
    // later advances means nothing more was logged.
    std::vector<std::string> lines() { return desktop.log().messages("controller"); }

    // Each pass sends one frame request per window, so this counts the passes that wrote it.
    std::size_t writesTo(const SimulatedWindow& window) { return window.frameWrites().size(); }

    SimulatedDesktop desktop;
    WindowRegistry registry;
    std::optional<WindowController> controller;
    std::vector<Miss> misses;
    // The steps each report carried.
    std::vector<Size> reportedSteps;
};

// The two tiles leave 8-point gaps on the 1440 × 900 display: 8 + 708 = 716, 716 + 8 = 724, 724 +
// 708 = 1432, and 8 + 884 = 892.
const Rect left{8, 8, 708, 884};
const Rect right{724, 8, 708, 884};
// Larger than a tile in both dimensions, so placing it is a size write and a position write.
const Rect big{100, 50, 900, 900};

// An empty list must leave the generation at 0, schedule no check, log nothing and write nothing.
TEST_F(WindowControllerTest, AnEmptyListChangesAndSchedulesNothing) {
    const auto scheduled = desktop.runLoop().scheduledCount();
    controller->apply({});
    EXPECT_EQ(controller->generation, 0);
    EXPECT_EQ(desktop.runLoop().scheduledCount(), scheduled);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(desktop.writes().empty());
}

// Each application's windows are written in command order, the pass costs as much as
// its slowest application, and the line names that application.
TEST_F(WindowControllerTest, PlacesPerApplicationAndNamesTheSlowest) {
    auto a = desktop.launch("com.example.a", "A");
    auto b = desktop.launch("com.example.b", "B");
    // Per-call latencies. A pays 2 windows × (1 read + 1 request) × 10 ms = 40 ms and B pays 2 ×
    // 30 = 60 ms. The groups run concurrently, so the pass takes max(40, 60) = 60 ms and B is
    // named.
    a.latency(0.010);
    b.latency(0.030);
    auto a1 = a.openWindow({100, 100, 800, 600});
    auto b1 = b.openWindow({120, 120, 800, 600});
    auto a2 = a.openWindow({140, 140, 800, 600});
    const auto ida1 = tile(a1), idb1 = tile(b1), ida2 = tile(a2);
    const Rect small{8, 8, 700, 500};
    const Rect smallRight{716, 8, 700, 500};
    const Rect smallBottom{8, 516, 700, 300};

    const double started = desktop.now();
    controller->apply({{ida1, small}, {idb1, smallRight}, {ida2, smallBottom}});

    // A: two windows of one read and one frame request each at 10 ms a call; B: one such
    // window at 30 ms a call. The groups overlap.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "placed 3 of 3 frame(s) in 60 ms; slowest app com.example.b took 60 ms"}));
    EXPECT_DOUBLE_EQ(desktop.now() - started, 0.060);
    EXPECT_EQ(controller->generation, 1);
    EXPECT_EQ(a1.frame(), small);
    EXPECT_EQ(b1.frame(), smallRight);
    EXPECT_EQ(a2.frame(), smallBottom);
    EXPECT_EQ(a1.frameWrites(), (std::vector<Rect>{small}));

    // Collapses A's writes into runs per window. The result [a1, a2] shows that every a1 write
    // came before any a2 write, which is command order within one application.
    std::vector<std::uint64_t> order;
    for (const auto& write : desktop.writes()) {
        if (write.window != b1.number() && (order.empty() || order.back() != write.window)) {
            order.push_back(write.window);
        }
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{a1.number(), a2.number()}));

    // The first check runs inside this second. Because all three frames held, it adds no line.
    desktop.advance(1.0);
    EXPECT_EQ(lines().size(), 1u) << "frames that held at the first check are not logged";
    EXPECT_TRUE(misses.empty());
}

// Where nothing blocks, the pass reads every window at once, writes inline and sends the
// writes in one flush; the checks read inline too.
TEST_F(WindowControllerTest, WithoutBlockingCallsThePassRunsInlineAndFlushesOnce) {
    // With calls that cannot block, the whole pass runs inline. a2 already sits at `left`, so 2 of
    // 3 are placed, and both applications' writes go out in a single flush.
    desktop.setCallsMayBlock(false);
    auto a = desktop.launch("com.example.a", "A");
    auto b = desktop.launch("com.example.b", "B");
    auto a1 = a.openWindow(big);
    auto b1 = b.openWindow(big);
    auto a2 = a.openWindow(left);
    // Counts timers pending on the run loop. One more than before means exactly one check was
    // scheduled.
    auto runner = [&] { return desktop.runLoop().scheduledCount(); };
    const auto ida1 = tile(a1), idb1 = tile(b1), ida2 = tile(a2);
    const auto scheduled = runner();

    controller->apply({{ida1, left}, {idb1, right}, {ida2, left}});
    EXPECT_EQ(desktop.flushes(), 1);
    EXPECT_EQ(runner(), scheduled + 1) << "one check pending";
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "placed 2 of 3 frame(s) in 0 ms; slowest app com.example.b took 0 ms"}));
    EXPECT_EQ(a1.frame(), left);
    EXPECT_EQ(b1.frame(), right);
    EXPECT_TRUE(a2.frameWrites().empty()) << "already in place";

    // The second apply is flush 2. a1 then moves back after that write, the check re-writes it,
    // and that re-write is flush 3.
    a1.movesBackAfterWrites(1);
    controller->apply({{ida1, right}});
    desktop.advance(1.0);
    EXPECT_EQ(desktop.flushes(), 3) << "the re-write is a pass of its own";
    EXPECT_EQ(a1.frame(), right);
    EXPECT_TRUE(misses.empty());
}

// With no bundle identifier there is no application to name. WindowID 99 was never registered, so
// it counts toward "of 1" but is not placed, and it also has no application.
TEST_F(WindowControllerTest, TheLineSaysNoneWithoutAnApplicationToName) {
    auto anonymous = desktop.launch("com.example.anonymous", "Anonymous");
    anonymous.bundleIdentifier(std::nullopt);
    auto window = anonymous.openWindow({100, 100, 800, 600});
    const auto id = tile(window);
    controller->apply({{id, left}});
    controller->apply({{WindowID{99}, left}});
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"placed 1 of 1 frame(s) in 0 ms; slowest app none took 0 ms",
                                        "placed 0 of 1 frame(s) in 0 ms; slowest app none took 0 ms"}));
}

// One skip case: the frame the window opens at, and whether the pass should write it (1) or skip
// it (0).
struct SkipCase {
    const char* name;
    Rect current;
    std::size_t placed;
};

class WindowControllerSkipTest : public WindowControllerTest,
                                 public ::testing::WithParamInterface<SkipCase> {};

// A coordinate that differs by exactly 1 is still within tolerance ("allOneOff" differs by 1 in
// all four). A difference of 1.01, as in 9.01 versus 8 or 882.99 versus 884, forces a write.
TEST_P(WindowControllerSkipTest, WindowsWithinOnePointAreNotWritten) {
    auto app = desktop.launch("com.example.a", "A");
    auto window = app.openWindow(GetParam().current);
    const auto id = tile(window);
    controller->apply({{id, left}});
    EXPECT_EQ(lines().at(0), "placed " + std::to_string(GetParam().placed) +
                                 " of 1 frame(s) in 0 ms; slowest app com.example.a took 0 ms");
    EXPECT_EQ(writesTo(window) > 0, GetParam().placed == 1);
    // placedRecently becomes true only through an actual write, not through recording a target.
    EXPECT_EQ(controller->placedRecently(id, 1.0), GetParam().placed == 1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, WindowControllerSkipTest,
                         ::testing::Values(SkipCase{"exact", left, 0},
                                           SkipCase{"xOneOff", {9, 8, 708, 884}, 0},
                                           SkipCase{"allOneOff", {7, 9, 707, 885}, 0},
                                           SkipCase{"xJustOver", {9.01, 8, 708, 884}, 1},
                                           SkipCase{"heightJustOver", {8, 8, 708, 882.99}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Already in place: nothing is written, but the groups were read, so the slowest of them
// is still named; the check finds nothing and says nothing.
TEST_F(WindowControllerTest, EveryWindowInPlaceIsZeroOfThree) {
    auto a = desktop.launch("com.example.a", "A");
    auto b = desktop.launch("com.example.b", "B");
    // A reads two windows at 1 ms each, 2 ms in all, and B reads one at 20 ms. The pass therefore
    // takes 20 ms and names B even though nothing is written.
    a.latency(0.001);
    b.latency(0.020);
    const auto ida1 = tile(a.openWindow(left));
    const auto ida2 = tile(a.openWindow({8, 8, 100, 100}));
    const auto idb = tile(b.openWindow(right));
    controller->apply({{ida1, left}, {ida2, {8, 8, 100, 100}}, {idb, right}});
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "placed 0 of 3 frame(s) in 20 ms; slowest app com.example.b took 20 ms"}));
    desktop.advance(1.0);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(desktop.writes().empty());
    EXPECT_TRUE(misses.empty());
}

// What the application does with the frame decides the whole chain of checks.
enum class Behaviour {
    holds,
    movesBackOnce,
    movesBackTwice,
    movesBackAlways,
    busy,
    sizesInSteps,
    sizesInStepsAndMovesBackOnce,
    aMaximumJustShortWithoutSteps,
    aStepOrMoreSmaller,
    sizesInStepsAndStopsAStepOrMoreShort,
    staysFarSmaller,
    staysLarger,
    largerOneWayAndAStepShortTheOther,
};

// `lines` lists the expected log lines after the placement line. `writePasses` is the number of
// frame requests the window should receive, 1 to 3.
struct ChainCase {
    const char* name;
    Behaviour behaviour;
    std::vector<std::string> lines; // after the placement line
    std::size_t writePasses;
    std::optional<Rect> reportedAt; // the frame `missed` carries; none: not reported

    friend void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }
};

class WindowControllerChainTest : public WindowControllerTest,
                                  public ::testing::WithParamInterface<ChainCase> {};

// The expected lines imply checks at 150, 300 and 450 ms. A frame that moved back is re-written at
// 150 and 300 ms, and a frame still wrong at 450 ms is reported. That caps the chain at three
// writes and one report, and two seconds is enough to see it finish.
TEST_P(WindowControllerChainTest, ChecksRewriteTwiceThenReport) {
    const auto& c = GetParam();
    const Rect original = big;
    auto app = desktop.launch("com.example.a", "A");
    auto window = app.openWindow(original);
    // A terminal's character cells, as the window manager applies them to every size.
    const auto cells = [&] { window.resizeIncrements({6, 13}, {4, 4}); };
    switch (c.behaviour) {
    case Behaviour::holds:
        break;
    case Behaviour::movesBackOnce:
        window.movesBackAfterWrites(1);
        break;
    case Behaviour::movesBackTwice:
        window.movesBackAfterWrites(2);
        break;
    case Behaviour::movesBackAlways:
        // Moving back after three writes outlasts the two re-writes, so the third check still
        // finds the original frame.
        window.movesBackAfterWrites(3);
        break;
    case Behaviour::busy:
        app.busy();
        break;
    case Behaviour::sizesInSteps:
        cells();
        break;
    case Behaviour::sizesInStepsAndMovesBackOnce:
        cells();
        window.movesBackAfterWrites(1);
        break;
    case Behaviour::aMaximumJustShortWithoutSteps:
        window.maximumSize({700, 880});
        break;
    case Behaviour::aStepOrMoreSmaller:
        // Capping the width at 668 leaves it 40 points short. The report shows a height of 884, so
        // the height came out as asked.
        window.maximumSize({668, 0});
        break;
    case Behaviour::sizesInStepsAndStopsAStepOrMoreShort:
        cells();
        // A 700 cap is exactly 4 + 6 × 116, one whole 6-point step short of the 706 the cells
        // allow, so it counts as a miss.
        window.maximumSize({700, 0});
        break;
    case Behaviour::staysFarSmaller:
        window.maximumSize({600, 800});
        break;
    case Behaviour::staysLarger:
        // A minimum of 709.5 is 1.5 points over the asked 708, which is beyond the one-point
        // tolerance.
        window.minimumSize({709.5, 0});
        break;
    case Behaviour::largerOneWayAndAStepShortTheOther:
        cells();
        // With cells, the 800 minimum becomes 4 + 6 × 133 = 802 wide, while the height stays at
        // the stepped 875.
        window.minimumSize({800, 0});
        break;
    }
    const auto id = tile(window);

    controller->apply({{id, left}});
    desktop.advance(2.0);

    auto expected =
        std::vector<std::string>{"placed 1 of 1 frame(s) in 0 ms; slowest app com.example.a took 0 ms"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(writesTo(window), c.writePasses) << "one frame request per pass";
    if (c.reportedAt) {
        // `before` is the original frame because the read before the placement succeeded.
        EXPECT_EQ(misses, (std::vector<Miss>{{id, left, *c.reportedAt, original}}));
        const bool cells = c.behaviour == Behaviour::sizesInStepsAndStopsAStepOrMoreShort ||
                           c.behaviour == Behaviour::largerOneWayAndAStepShortTheOther;
        // Only the two reported cases that use cells carry the 6 × 13 steps. Every other report
        // carries an empty Size.
        EXPECT_EQ(reportedSteps, (std::vector<Size>{cells ? Size{6, 13} : Size{}}));
        EXPECT_EQ(desktop.log().errors().size(), 1u);
    } else {
        EXPECT_TRUE(misses.empty());
        EXPECT_TRUE(desktop.log().errors().empty());
    }
    EXPECT_EQ(controller->generation, 1) << "re-writes are not new placements";
    // isAtTarget compares the given frame with the recorded target, so it holds even after a miss.
    EXPECT_TRUE(controller->isAtTarget(id, left));

    // Nothing keeps going on its own once the chain has ended.
    const auto written = desktop.writes().size();
    // Ten more seconds bring no writes, so no timer re-arms itself after the report or after
    // "held".
    desktop.advance(10.0);
    EXPECT_EQ(desktop.writes().size(), written);
}

const std::string reapplying = "re-applying 1 frame(s) an app changed";

INSTANTIATE_TEST_SUITE_P(
    Applications, WindowControllerChainTest,
    ::testing::Values(
        ChainCase{"holds", Behaviour::holds, {}, 1, std::nullopt},
        ChainCase{"movesBackOnce",
                  Behaviour::movesBackOnce,
                  {reapplying, "frames held after 300 ms"},
                  2,
                  std::nullopt},
        ChainCase{"movesBackTwice",
                  Behaviour::movesBackTwice,
                  {reapplying, reapplying, "frames held after 450 ms"},
                  3,
                  std::nullopt},
        ChainCase{"movesBackAlways",
                  Behaviour::movesBackAlways,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (100.0, 50.0, 900.0, 900.0) after 450 ms"},
                  3,
                  Rect{100, 50, 900, 900}},
        ChainCase{"busy",
                  Behaviour::busy,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (100.0, 50.0, 900.0, 900.0) after 450 ms"},
                  3,
                  Rect{100, 50, 900, 900}},
        // Asked 708 × 884, the cells give 706 × 875: as near as it can get, so it held.
        ChainCase{"sizesInSteps", Behaviour::sizesInSteps, {}, 1, std::nullopt},
        ChainCase{"sizesInStepsAndMovesBackOnce",
                  Behaviour::sizesInStepsAndMovesBackOnce,
                  {reapplying, "frames held after 300 ms"},
                  2,
                  std::nullopt},
        // A window that states no steps and stops a few points short has a maximum there.
        ChainCase{"aMaximumJustShortWithoutSteps",
                  Behaviour::aMaximumJustShortWithoutSteps,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (8.0, 8.0, 700.0, 880.0) after 450 ms"},
                  3,
                  Rect{8, 8, 700, 880}},
        // Cells of 6 points: 700 wide is a whole cell short of the 706 it could take.
        ChainCase{"sizesInStepsAndStopsAStepOrMoreShort",
                  Behaviour::sizesInStepsAndStopsAStepOrMoreShort,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (8.0, 8.0, 700.0, 875.0) after 450 ms"},
                  3,
                  Rect{8, 8, 700, 875}},
        ChainCase{"aStepOrMoreSmaller",
                  Behaviour::aStepOrMoreSmaller,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (8.0, 8.0, 668.0, 884.0) after 450 ms"},
                  3,
                  Rect{8, 8, 668, 884}},
        ChainCase{"staysFarSmaller",
                  Behaviour::staysFarSmaller,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (8.0, 8.0, 600.0, 800.0) after 450 ms"},
                  3,
                  Rect{8, 8, 600, 800}},
        ChainCase{"staysLarger",
                  Behaviour::staysLarger,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (8.0, 8.0, 709.5, 884.0) after 450 ms"},
                  3,
                  Rect{8, 8, 709.5, 884}},
        ChainCase{"largerOneWayAndAStepShortTheOther",
                  Behaviour::largerOneWayAndAStepShortTheOther,
                  {reapplying, reapplying,
                   "w1 missed (8.0, 8.0, 708.0, 884.0), at (8.0, 8.0, 802.0, 875.0) after 450 ms"},
                  3,
                  Rect{8, 8, 802, 875}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the window that moved back is re-written. Each re-apply line counts 1 frame, steady is
// written once, and the report carries restless's own original frame as `before`.
TEST_F(WindowControllerTest, TheChainNarrowsToTheWindowsThatMissed) {
    auto app = desktop.launch("com.example.a", "A");
    auto steady = app.openWindow(big);
    auto restless = app.openWindow({200, 50, 900, 900});
    restless.movesBackAfterWrites(3);
    const auto idSteady = tile(steady), idRestless = tile(restless);

    controller->apply({{idSteady, left}, {idRestless, right}});
    desktop.advance(2.0);

    EXPECT_EQ(writesTo(steady), 1u);
    EXPECT_EQ(writesTo(restless), 3u);
    EXPECT_EQ(misses, (std::vector<Miss>{{idRestless, right, {200, 50, 900, 900}, Rect{200, 50, 900, 900}}}));
    EXPECT_EQ(desktop.log().count("re-applying 1 frame(s) an app changed"), 2u);
}

// The busy application never takes the frame. Reads fail only during apply, so the report has no
// `before`, while the checks can still read the window at `big`. The pass writes even though the
// read before it failed.
TEST_F(WindowControllerTest, ReportsNoBeforeFrameWhenItCouldNotBeRead) {
    auto app = desktop.launch("com.example.a", "A");
    app.busy();
    auto window = app.openWindow(big);
    const auto id = tile(window);
    window.failReads();
    controller->apply({{id, left}});
    window.restoreReads();
    desktop.advance(2.0);

    EXPECT_EQ(window.frameWrites().size(), 3u);
    EXPECT_EQ(misses, (std::vector<Miss>{{id, left, big, std::nullopt}}));
}

// A window that stopped being a tile, or that can no longer be read, is not a miss; nor is
// one caught on its way into the Dock, whose frame says nothing about its application.
TEST_F(WindowControllerTest, WindowsThatCannotBeJudgedDropOutOfTheChain) {
    // The application is busy, so any tiled window here would end in a miss unless the checks drop
    // it.
    auto app = desktop.launch("com.example.a", "A");
    app.busy();
    auto untiled = app.openWindow({100, 100, 800, 600});
    auto vanishing = app.openWindow({110, 110, 800, 600});
    auto minimising = app.openWindow({120, 120, 800, 600});
    auto stopsBeingTiled = app.openWindow({130, 130, 800, 600});
    // Registered but never marked tiled, so the pass skips the write, giving 3 of 4 placed.
    const auto idUntiled = *registry.registerWindow(untiled.handle(), untiled.pid());
    const auto idVanishing = tile(vanishing), idMinimising = tile(minimising),
               idStops = tile(stopsBeingTiled);

    controller->apply({{idUntiled, left}, {idVanishing, left}, {idMinimising, left}, {idStops, left}});
    EXPECT_EQ(lines().at(0), "placed 3 of 4 frame(s) in 0 ms; slowest app com.example.a took 0 ms");
    EXPECT_TRUE(untiled.frameWrites().empty());
    EXPECT_TRUE(controller->isAtTarget(idUntiled, left)) << "the target is recorded all the same";
    EXPECT_FALSE(controller->placedRecently(idUntiled, 1.0));

    // Each window leaves the chain in a different way before the first check: one can no longer be
    // read, one is minimised, and one is untiled.
    vanishing.vanish();
    minimising.minimize(false);
    registry.setTiled(idStops, false);
    desktop.advance(2.0);

    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(misses.empty());
    EXPECT_TRUE(desktop.log().errors().empty());
}

// Two placements 50 ms apart: the first check wakes to a newer generation and does
// nothing, so the busy window of the first placement is never re-applied or reported.
TEST_F(WindowControllerTest, ANewerPlacementAbandonsTheOlderCheck) {
    // The first apply schedules a check for 150 ms. The second apply at 50 ms raises the
    // generation to 2, so that check does nothing. Only the moving window's chain runs, and it
    // holds after one re-write.
    auto busy = desktop.launch("com.example.busy", "Busy");
    busy.busy();
    auto other = desktop.launch("com.example.other", "Other");
    auto stuck = busy.openWindow(big);
    auto moving = other.openWindow(big);
    moving.movesBackAfterWrites(1);
    const auto idStuck = tile(stuck), idMoving = tile(moving);

    controller->apply({{idStuck, left}});
    desktop.advance(0.05);
    controller->apply({{idMoving, right}});
    desktop.advance(2.0);

    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "placed 1 of 1 frame(s) in 0 ms; slowest app com.example.busy took 0 ms",
                           "placed 1 of 1 frame(s) in 0 ms; slowest app com.example.other took 0 ms",
                           "re-applying 1 frame(s) an app changed", "frames held after 300 ms"}));
    EXPECT_EQ(writesTo(stuck), 1u);
    EXPECT_TRUE(misses.empty());
    EXPECT_EQ(controller->generation, 2);
}

// Raising the generation by hand has the same effect on a pending check as a newer placement.
TEST_F(WindowControllerTest, APauseDuringTheWaitAbandonsTheCheck) {
    auto app = desktop.launch("com.example.a", "A");
    app.busy();
    auto window = app.openWindow(big);
    const auto id = tile(window);
    controller->apply({{id, left}});
    desktop.advance(0.1);
    controller->generation += 1;
    desktop.advance(2.0);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(writesTo(window), 1u);
    EXPECT_TRUE(misses.empty());
}

// The check fires after the controller is gone and must neither write nor call `missed`.
TEST_F(WindowControllerTest, APendingCheckOutlivingItsControllerDoesNothing) {
    auto app = desktop.launch("com.example.a", "A");
    app.busy();
    auto window = app.openWindow(big);
    const auto id = tile(window);
    controller->apply({{id, left}});
    controller.reset();
    desktop.advance(2.0);
    EXPECT_EQ(writesTo(window), 1u);
    EXPECT_TRUE(misses.empty());
}

// Before any apply there is no target, so even `left` is not at target. Afterwards, 1 point off in
// any coordinate passes and 1.01 fails, as with 6.99 versus 8 or 885.01 versus 884.
TEST_F(WindowControllerTest, IsAtTargetAllowsOnePointInEachCoordinate) {
    auto app = desktop.launch("com.example.a", "A");
    const auto id = tile(app.openWindow({100, 100, 800, 600}));
    EXPECT_FALSE(controller->isAtTarget(id, left)) << "no target yet";
    controller->apply({{id, left}});

    struct Case {
        Rect frame;
        bool atTarget;
    };
    const std::vector<Case> cases{
        {left, true},
        {{9, 8, 708, 884}, true},
        {{8, 7, 708, 884}, true},
        {{8, 8, 709, 884}, true},
        {{8, 8, 708, 883}, true},
        {{9.01, 8, 708, 884}, false},
        {{8, 6.99, 708, 884}, false},
        {{8, 8, 709.01, 884}, false},
        {{8, 8, 708, 885.01}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controller->isAtTarget(id, c.frame), c.atTarget) << toString(c.frame);
    }
}

// The timeline runs as follows. There is a write at 0 and a re-write at 0.15. At 1.1 the gap is
// 0.95, which is within 1.0. At 1.2 the gap is 1.05, which is not. An unknown id is never recent.
TEST_F(WindowControllerTest, PlacedRecentlyFollowsTheLastWrite) {
    auto app = desktop.launch("com.example.a", "A");
    auto window = app.openWindow(big);
    window.movesBackAfterWrites(1);
    const auto id = tile(window);
    const double start = desktop.now();

    controller->apply({{id, left}});
    EXPECT_TRUE(controller->placedRecently(id, 1.0));
    desktop.advance(1.1);
    // The re-write at 150 ms refreshed it.
    EXPECT_TRUE(controller->placedRecently(id, 1.0));
    desktop.advance(0.1);
    EXPECT_FALSE(controller->placedRecently(id, 1.0));
    EXPECT_FALSE(controller->placedRecently(WindowID{42}, 1.0));

    // A later placement that finds the window in place leaves the time of the last write.
    controller->apply({{id, left}});
    EXPECT_FALSE(controller->placedRecently(id, 1.0));
    EXPECT_EQ(controller->targets().at(id).placedAt, std::optional<double>(start + 0.15));
}

// Conversion truncates and never goes below zero: 1.2349 s gives 1234, 0.0009999 s gives 0, and
// −0.5 s gives 0.
TEST_F(WindowControllerTest, MillisecondsAreTruncated) {
    EXPECT_EQ(WindowController::milliseconds(0.15), 150);
    EXPECT_EQ(WindowController::milliseconds(0.45), 450);
    EXPECT_EQ(WindowController::milliseconds(1.2349), 1234);
    EXPECT_EQ(WindowController::milliseconds(0.0009999), 0);
    EXPECT_EQ(WindowController::milliseconds(-0.5), 0);
}

// Placement on real worker threads: windows whose calls take a moment and may come from
// any thread, and a run loop that gives every group its own thread.
class SlowWindows : public WindowAccess {
public:
    // Stands in for window access with a mutex-guarded map from handle to (pid, frame). Only read
    // and setFrame answer usefully; window lists and observation fail, and there is never a
    // focused window.
    bool isTrusted() override { return true; }
    void promptForTrust() override {}
    Subscription observeTrustChanged(std::function<void()>) override { return {}; }
    bool callsMayBlock() const override { return true; }

    WindowHandle add(ProcessID pid, Rect frame) {
        std::lock_guard lock(mutex_);
        // Handles count up from 1, and since nothing is removed each handle stays unique.
        const WindowHandle handle{frames_.size() + 1};
        frames_.emplace(handle, std::pair{pid, frame});
        return handle;
    }
    Rect frame(WindowHandle window) const {
        std::lock_guard lock(mutex_);
        return frames_.at(window).second;
    }

    WindowRead read(WindowHandle window) override {
        // Sleeping before taking the lock lets calls from several threads overlap instead of
        // queueing behind the mutex.
        answerSlowly();
        std::lock_guard lock(mutex_);
        WindowInfo info;
        info.pid = frames_.at(window).first;
        info.frame = frames_.at(window).second;
        return info;
    }
    using WindowAccess::read;
    void setFrame(WindowHandle window, const Rect& frame) override {
        answerSlowly();
        std::lock_guard lock(mutex_);
        frames_.at(window).second = frame;
    }
    Result<std::vector<WindowHandle>, WindowError> windowsOf(ProcessID) override {
        return WindowError::failed;
    }
    std::optional<WindowHandle> focusedWindow(ProcessID) override { return std::nullopt; }
    Result<Subscription, WindowError> observe(ProcessID, WindowEventHandler) override {
        return WindowError::failed;
    }

private:
    static void answerSlowly() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

    mutable std::mutex mutex_;
    std::map<WindowHandle, std::pair<ProcessID, Rect>> frames_;
};

// Passes the clock, timers and posting through to the simulated loop, but runs concurrent work on
// real threads.
class ThreadedRunLoop : public RunLoop {
public:
    explicit ThreadedRunLoop(RunLoop& main) : main_(main) {}
    double now() const override { return main_.now(); }
    std::shared_ptr<Timer> scheduleRepeating(double interval, std::function<void()> action) override {
        return main_.scheduleRepeating(interval, std::move(action));
    }
    std::shared_ptr<Timer> scheduleAfter(double delay, std::function<void()> action) override {
        return main_.scheduleAfter(delay, std::move(action));
    }
    void post(std::function<void()> action) override { main_.post(std::move(action)); }
    // One thread per work item. All of them are joined before returning, so the caller sees every
    // group's result as soon as this returns.
    void runConcurrently(std::vector<std::function<void()>> work) override {
        std::vector<std::thread> threads;
        for (auto& item : work) {
            threads.emplace_back(std::move(item));
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }

private:
    RunLoop& main_;
};

TEST(WindowControllerThreads, GroupsRunOnTheirOwnThreadsAndAllResultsArrive) {
    SimulatedDesktop desktop;
    ThreadedRunLoop loop(desktop.runLoop());
    const auto base = desktop.platform();
    SlowWindows slow;
    // The simulated platform with only the run loop and the window access swapped out.
    const Platform platform{
        loop,           slow,      base.workspace,   base.displays,           base.input,
        base.processes, base.log,  base.preferences, base.foreignPreferences, base.hotKeys,
        base.keyEvents, base.shell};
    WindowRegistry registry;
    WindowController controller(registry, platform);

    std::vector<WindowHandle> windows;
    std::vector<FrameCommand> commands;
    // Six applications × four windows = 24 commands. The first window of each application is
    // already at its target, so 18 are written.
    for (ProcessID pid = 1; pid <= 6; ++pid) {
        for (int i = 0; i < 4; ++i) {
            auto window = slow.add(pid, Rect{0, 0, 900, 900});
            auto id = registry.registerWindow(window, pid);
            registry.setTiled(*id, true);
            windows.push_back(window);
            // One window of each application is already in place.
            const Rect target = i == 0 ? Rect{0, 0, 900, 900} : Rect{10.0 * pid, 20.0 * i, 300, 200};
            commands.push_back({*id, target});
        }
    }

    controller.apply(commands);

    const auto line = desktop.log().messages("controller").at(0);
    // The duration depends on real thread timing, so only the prefix is compared; rfind at
    // position 0 tests for that prefix.
    EXPECT_EQ(line.rfind("placed 18 of 24 frame(s) in ", 0), 0u) << line;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(slow.frame(windows[i]), commands[i].frame) << toString(commands[i].window);
        // Windows with index i % 4 == 0 were already in place and got no write, so they are the
        // only ones not recent.
        EXPECT_EQ(controller.placedRecently(commands[i].window, 1.0), i % 4 != 0);
    }
}

} // namespace
} // namespace sashwright
