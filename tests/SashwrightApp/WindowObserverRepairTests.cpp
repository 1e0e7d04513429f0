/*
 * Tests WindowObserver: the ordering helper that sorts pending events by remembered rank, and how
 * hidden applications, Space switches and a periodic repair pass turn into tiling events.
 * RepairTest starts with one application whose two windows are tiled and with time at the first
 * repair pass, and it drains pending events and log lines so each test starts empty. take()
 * returns the event batches produced since it was last called, one string per event. `order` holds
 * the tiling order the observer consults when it reopens windows. Silent changes are made without
 * notifications, so only the repair pass, one interval later, can notice them.
 */
#include "SashwrightApp/WindowObserver.h"

#include "tests/SashwrightApp/ObserverFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// MARK: Order

struct InOrderCase {
    // Remembered ranks by window, the windows in input order, and the order expected out.
    const char* name;
    std::map<WindowID, int> ranks;
    std::vector<std::uint64_t> windows;
    std::vector<std::uint64_t> expected;
};

class InOrderTest : public ::testing::TestWithParam<InOrderCase> {};

// Every event is a windowClosed for its own id, so comparing event lists compares orders. Ranked
// windows come first by rank, unranked ones follow, and ties fall back to the identifier, so {9,
// 4, 7} with only 7 ranked gives 7, 4, 9.
TEST_P(InOrderTest, SortsByRememberedRankThenIdentifier) {
    const auto& c = GetParam();
    std::vector<std::pair<WindowID, TilingEvent>> pairs;
    for (auto raw : c.windows) {
        pairs.emplace_back(WindowID{raw}, TilingEvent::windowClosed(WindowID{raw}));
    }
    std::vector<TilingEvent> expected;
    for (auto raw : c.expected) {
        expected.push_back(TilingEvent::windowClosed(WindowID{raw}));
    }
    EXPECT_EQ(WindowObserver::inOrder(pairs, c.ranks), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InOrderTest,
    ::testing::Values(InOrderCase{"empty", {}, {}, {}},
                      InOrderCase{"byRank", {{1, 2}, {2, 0}, {3, 1}}, {1, 2, 3}, {2, 3, 1}},
                      InOrderCase{"unrankedLastByIdentifier", {{7, 0}}, {9, 4, 7}, {7, 4, 9}},
                      InOrderCase{"noRanksAtAll", {}, {3, 1, 2}, {1, 2, 3}},
                      InOrderCase{"equalRanksByIdentifier", {{5, 0}, {2, 0}}, {5, 2}, {2, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// One application with windows w1 and w2 tiled side by side; time stands at the first
// repair pass (2 s), so nothing else runs until 4 s.
class RepairTest : public ObserverTest {
protected:
    // advance(0) delivers the launch events before start(). Advancing by reconcileInterval then
    // reaches the first repair pass, and take() and lines() discard what setup produced.
    RepairTest() {
        app.emplace(desktop.launch("com.example.a", "A"));
        first.emplace(app->openWindow({0, 0, 720, 900}));
        second.emplace(app->openWindow({720, 0, 720, 900}));
        desktop.advance(0);
        start();
        desktop.advance(WindowObserver::reconcileInterval);
        take();
        lines();
    }

    std::optional<SimulatedApp> app;
    std::optional<SimulatedWindow> first;
    std::optional<SimulatedWindow> second;
};

// MARK: Hidden applications

TEST_F(RepairTest, HidingAndShowingKeepsTheTilingOrder) {
    // Hiding closes windows by identifier, while showing reopens them in this remembered order, w2
    // then w1, focuses w2 and leaves the order unchanged.
    order = {WindowID{2}, WindowID{1}}; // the core swapped them
    app->hide();
    desktop.advance(0);
    EXPECT_EQ(take(), (Batches{{"close w1", "close w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"hid 2 window(s)"}));

    app->unhide();
    desktop.advance(0);
    EXPECT_EQ(take(), (Batches{{"open w2", "open w1", "focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1", "tiling w2 on display-1",
                                                 "showed 2 window(s)"}));
    EXPECT_EQ(order, (std::vector<WindowID>{WindowID{2}, WindowID{1}}));

    // Further attempts within 0.6 s of the show find both windows tiled and stay quiet.
    desktop.advance(0.6);
    EXPECT_TRUE(take().empty()) << "the later attempts find both tiled";
    EXPECT_TRUE(lines().empty());
}

TEST_F(RepairTest, AWindowBackLateJoinsAtTheLastAttempt) {
    app->hide();
    desktop.advance(0);
    // Minimising without a notification makes the show bring back only w2.
    first->minimize(false); // the application brings it back a moment after the rest
    app->unhide();
    desktop.advance(0);
    take();
    lines();

    desktop.advance(0.3);
    first->deminiaturize(false);
    // At 0.59 s after the show nothing has picked w1 up. The attempt at 0.6 s does, opening it and
    // refocusing w2.
    desktop.advance(0.29);
    EXPECT_TRUE(take().empty());
    desktop.advance(0.01);
    EXPECT_EQ(take(), (Batches{{"open w1", "focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1", "showed 1 window(s)"}));
}

// Both windows were untiled before the hide, so hiding has nothing to close and nothing to log.
TEST_F(RepairTest, HidingAnAppWithoutTiledWindowsSaysNothing) {
    first->minimize();
    second->minimize();
    desktop.advance(0);
    take();
    lines();
    app->hide();
    desktop.advance(0);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(lines().empty());
}

// MARK: Spaces

TEST_F(RepairTest, ASpaceSwitchTakesWindowsOutAndBackInTheirRanks) {
    auto third = app->openWindow({100, 100, 600, 400});
    desktop.advance(0);
    take();
    lines();
    // The remembered order puts the new w3 first.
    order = {WindowID{3}, WindowID{1}, WindowID{2}};

    desktop.switchToSpace(2);
    desktop.advance(0);
    // A switch yields an empty first batch and then a batch closing every window that left, by
    // identifier. The resyncs in the next 1.5 s each add an empty pair of batches.
    EXPECT_EQ(take(), (Batches{{}, {"close w1", "close w2", "close w3"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "space changed: 0 full screen or minimized, 3 left on another Space, 0 joined, "
                           "read in 0 ms"}));
    desktop.advance(1.5);
    EXPECT_EQ(take(), (Batches{{}, {}})) << "the later resyncs find nothing to do";
    EXPECT_TRUE(lines().empty());

    desktop.switchToSpace(1);
    desktop.advance(0);
    // Windows rejoin in the remembered order 3, 1, 2 and focus w3, while the "tiling" lines follow
    // identifier order.
    EXPECT_EQ(take(), (Batches{{}, {"open w3", "open w1", "open w2", "focus w3"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "tiling w1 on display-1", "tiling w2 on display-1", "tiling w3 on display-1",
                           "space changed: 0 full screen or minimized, 0 left on another Space, 3 joined, "
                           "read in 0 ms"}));
    EXPECT_TRUE(isTiled(third));
}

TEST_F(RepairTest, WindowsOnEverySpaceStayAndFullScreenOnesLeaveFirst) {
    auto other = desktop.launch("com.example.b", "B");
    auto b1 = other.openWindow({100, 100, 600, 400});
    desktop.advance(0);
    take();
    lines();
    first->showOnAllSpaces();
    b1.setFullScreen(true); // went full screen without a word
    // Only A's calls take 10 ms, so B's reads add nothing to the reported 40 ms.
    app->latency(0.01);     // each read takes 10 ms

    desktop.switchToSpace(2);
    desktop.advance(0);
    // Phase one reads A's tiled windows w1 and w2 once each; then A's window list and
    // focused window: 40 ms in all.
    EXPECT_EQ(take(), (Batches{{"close w3"}, {"close w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "space changed: 1 full screen or minimized, 1 left on another Space, 0 joined, "
                           "read in 40 ms"}));
    EXPECT_TRUE(isTiled(*first));
}

// Switching to the Space already active still yields one empty batch, then two more from the later
// resyncs, and logs nothing.
TEST_F(RepairTest, ASpaceSwitchThatChangesNothingEmitsOnlyEmptyLists) {
    desktop.switchToSpace(1);
    desktop.advance(0);
    EXPECT_EQ(take(), (Batches{{}}));
    desktop.advance(1.5);
    EXPECT_EQ(take(), (Batches{{}, {}}));
    EXPECT_TRUE(lines().empty());
}

TEST_F(RepairTest, AWindowCreatedOnAnotherSpaceJoinsWhenItsSpaceBecomesActive) {
    desktop.switchToSpace(2, false);
    auto away = app->openWindow({100, 100, 600, 400});
    // Failing reads at creation keep w3 unregistered until the switch to its Space finds it.
    away.failReads(); // not yet answering when it appeared
    desktop.switchToSpace(1, false);
    desktop.advance(0);
    away.restoreReads();
    take();

    desktop.switchToSpace(2);
    desktop.advance(0);
    EXPECT_EQ(take(), (Batches{{}, {"close w1", "close w2", "open w3", "focus w3"}}));
    EXPECT_TRUE(isTiled(away));
}

// MARK: Repair

TEST_F(RepairTest, AWindowGoneWithoutANotificationIsFoundWithinTwoSeconds) {
    first->vanish();
    // The next repair pass is at 4 s, two seconds after the setup time, so 1.99 s is one step too
    // early.
    desktop.advance(1.99);
    EXPECT_TRUE(take().empty());
    desktop.advance(0.01);
    EXPECT_EQ(take(), (Batches{{"close w1"}, {"focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"reconcile: w1 closed without a destroyed notification"}));
    // The repair also removes the vanished window from the registry.
    EXPECT_FALSE(registry.id(first->handle()));
}

TEST_F(RepairTest, AnUntiledWindowGoneWithoutANotificationIsForgottenQuietly) {
    first->minimize();
    desktop.advance(0);
    take();
    lines();
    first->vanish();
    desktop.advance(2);
    // w1 was no longer tiled, so there is no close event, only the log line and the focus batch.
    // The registry keeps just w2.
    EXPECT_EQ(take(), (Batches{{}, {"focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"reconcile: w1 closed without a destroyed notification"}));
    EXPECT_EQ(registry.entries().size(), 1u);
}

// A change made without any notification, and how to undo it the same way.
struct SilentChangeCase {
    const char* name;
    std::function<void(SimulatedApp&, SimulatedWindow&)> change;
    std::function<void(SimulatedApp&, SimulatedWindow&)> undo;
};

class SilentChangeTest : public RepairTest, public ::testing::WithParamInterface<SilentChangeCase> {};

TEST_P(SilentChangeTest, TheRepairClosesAndLaterReopensTheWindow) {
    GetParam().change(*app, *first);
    desktop.advance(2);
    EXPECT_EQ(take(), (Batches{{"close w1"}, {"focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "reconcile: w1 minimized, full screen or hidden without a notification"}));

    // Back to normal, again without a word: the next pass puts it back.
    GetParam().undo(*app, *first);
    // The following pass reopens w1. The pass after that changes nothing and yields only the focus
    // batch.
    desktop.advance(2);
    EXPECT_EQ(take(), (Batches{{"open w1"}, {"focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1",
                                                 "reconcile: w1 tileable again without a notification"}));
    desktop.advance(2);
    EXPECT_EQ(take(), (Batches{{}, {"focus w2"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SilentChangeTest,
    ::testing::Values(
        SilentChangeCase{"fullScreen", [](SimulatedApp&, SimulatedWindow& w) { w.setFullScreen(true); },
                         [](SimulatedApp&, SimulatedWindow& w) { w.setFullScreen(false); }},
        SilentChangeCase{"minimized", [](SimulatedApp&, SimulatedWindow& w) { w.minimize(false); },
                         [](SimulatedApp&, SimulatedWindow& w) { w.deminiaturize(false); }},
        SilentChangeCase{"readFailing", [](SimulatedApp&, SimulatedWindow& w) { w.failReads(); },
                         [](SimulatedApp&, SimulatedWindow& w) { w.restoreReads(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepairTest, AnAppHiddenWithoutANotificationComesBackInOrder) {
    order = {WindowID{2}, WindowID{1}};
    app->hide(false);
    desktop.advance(2);
    // The silent hide closes both windows by identifier. The second batch is empty because no
    // tiled window is left to focus.
    EXPECT_EQ(take(), (Batches{{"close w1", "close w2"}, {}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "reconcile: w1 minimized, full screen or hidden without a notification",
                           "reconcile: w2 minimized, full screen or hidden without a notification"}));

    app->unhide(false);
    desktop.advance(2);
    // Reopened in the remembered order 2, 1, with w2 focused.
    EXPECT_EQ(take(), (Batches{{"open w2", "open w1"}, {"focus w2"}}));
}

TEST_F(RepairTest, AWindowWhoseCreationWentUnseenIsFoundByTheRepair) {
    auto unseen = app->openWindow({100, 100, 600, 400});
    unseen.failReads(); // not readable when it was created
    desktop.advance(0);
    take();
    EXPECT_FALSE(isRegistered(unseen));

    unseen.restoreReads();
    desktop.advance(2);
    EXPECT_EQ(take(), (Batches{{}, {"open w3", "focus w3"}}));
}

// B has no windows, yet with it observed the pass yields three batches instead of A's two, and B's
// contributes no event.
TEST_F(RepairTest, EveryPassEmitsAtLeastOncePerObservedApp) {
    desktop.launch("com.example.b", "B");
    desktop.advance(1.5);
    take();
    desktop.advance(2);
    EXPECT_EQ(take(), (Batches{{}, {"focus w2"}, {}}));
    EXPECT_TRUE(lines().empty());
}

} // namespace
} // namespace sashwright
