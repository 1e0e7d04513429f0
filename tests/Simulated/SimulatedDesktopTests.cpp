/*
 * Drives a simulated desktop through the same platform interface the backends expose (windows,
 * workspace and processes) and checks what each call reports back. Each test launches applications
 * on a fresh SimulatedDesktop and shapes their windows with chained setters on the returned
 * handles. It then calls through desktop.platform() and compares reads, recorded frame writes and
 * delivered events. Nothing asynchronous happens on its own: notifications, delayed frame changes
 * and child exits are checked only after the test calls desktop.advance, and timeouts move the
 * desktop's virtual clock forward. The FrameParts suite checks the helper that decides which parts
 * of a frame to set, and in what order.
 */
#include "Platforms/Simulated/SimulatedDesktop.h"


#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// Observes one application the way the window observer does.
struct Watching {
    // Owns the observation; cancelling it ends delivery of further events, as the notification
    // test checks.
    Subscription subscription;
    std::vector<WindowEvent> events;

    // The callback captures this, so a Watching must stay where it was built while subscribed:
    // copying or moving it would leave events flowing into the old object's vector. A failed
    // observe is recorded as a test failure and the subscription is left unset, so later
    // assertions still run.
    Watching(SimulatedDesktop& desktop, const SimulatedApp& app) {
        auto observed = desktop.platform().windows.observe(
            app.pid(), [this](const WindowEvent& event) { events.push_back(event); });
        EXPECT_TRUE(observed.ok());
        if (observed) {
            subscription = std::move(*observed);
        }
    }

    // Keeps only the kinds so tests can compare whole sequences in order, ignoring which window
    // each event names.
    std::vector<WindowEventKind> kinds() const {
        std::vector<WindowEventKind> result;
        for (const auto& event : events) {
            result.push_back(event.kind);
        }
        return result;
    }
};

TEST(SimulatedDesktop, OneReadAnswersEverythingAboutAWindow) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    // The setters shape the window before any read: buttons takes three flags, minimumSize with
    // true marks the minimum as stated by the application, and resizeIncrements takes the step and
    // then the base.
    auto window = app.openWindow({10, 20, 700, 500})
                      .buttons(false, true, false)
                      .title("Notes")
                      .minimumSize({300, 0}, true)
                      .resizeIncrements({6, 13}, {4, 4});
    auto& windows = desktop.platform().windows;

    auto read = windows.read(window.handle());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read->pid, app.pid());
    EXPECT_EQ(read->kind, WindowKind::standard);
    EXPECT_EQ(read->buttons, (WindowButtons{false, true, false}));
    // isStandard here needs the standard kind and at least one button; the steps below break each
    // condition in turn.
    EXPECT_TRUE(read->isStandard());
    EXPECT_EQ(read->frame, (Rect{10, 20, 700, 500}));
    EXPECT_FALSE(read->minimized);
    EXPECT_FALSE(read->fullScreen);
    EXPECT_EQ(read->title, "Notes");
    // A zero in a size hint is kept as given, so minimum {300, 0} reads back unchanged; no maximum
    // was set, so it reads as nullopt.
    EXPECT_EQ(read->hints.minimum, (Size{300, 0}));
    EXPECT_EQ(read->hints.maximum, std::nullopt);
    EXPECT_EQ(read->hints.increment, (Size{6, 13}));
    EXPECT_EQ(read->hints.base, (Size{4, 4}));

    // A minimum the application only enforces is not said; one it states is.
    window.minimumSize({300, 0});
    EXPECT_EQ(windows.read(window.handle())->hints.minimum, std::nullopt);

    window.kind(WindowKind::dialog);
    EXPECT_FALSE(windows.read(window.handle())->isStandard());
    window.kind(WindowKind::standard).buttons(false, false, false);
    EXPECT_FALSE(windows.read(window.handle())->isStandard()) << "a window without any button is a panel";

    EXPECT_EQ(windows.windowsOf(app.pid()).value(), (std::vector<WindowHandle>{window.handle()}));
    EXPECT_EQ(windows.focusedWindow(app.pid()), window.handle());
    // failWindowList makes the application's window list call fail, reported as timedOut.
    app.failWindowList();
    EXPECT_EQ(windows.windowsOf(app.pid()).error(), WindowError::timedOut);
}

TEST(SimulatedDesktop, NotificationsArriveOnTheMainLoopWhileTheSubscriptionLasts) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    Watching watching(desktop, app);
    Watching other(desktop, desktop.launch("com.example.other", "Other"));

    // Opening a window queues its events; the subscriber sees them when advance(0) runs the main
    // loop without moving time.
    auto window = app.openWindow({0, 0, 400, 300});
    EXPECT_TRUE(watching.events.empty());
    desktop.advance(0);
    EXPECT_EQ(watching.kinds(), (std::vector<WindowEventKind>{WindowEventKind::created, WindowEventKind::focusChanged}));
    EXPECT_EQ(watching.events[0].window, window.handle());
    EXPECT_TRUE(other.events.empty()) << "only the window's own application hears of it";

    // Moving x from 0 to 50 and shrinking the width from 400 to 300 with the height kept yields
    // moved and then resized, before the minimize and restore pair and the destroy.
    window.setFrameByUser({50, 0, 300, 300});
    window.minimize();
    window.deminiaturize();
    window.close();
    desktop.advance(0);
    EXPECT_EQ(watching.kinds(),
              (std::vector<WindowEventKind>{WindowEventKind::created, WindowEventKind::focusChanged,
                                            WindowEventKind::moved, WindowEventKind::resized,
                                            WindowEventKind::minimized, WindowEventKind::restored,
                                            WindowEventKind::destroyed}));

    // Ended before the event was delivered: nothing arrives.
    app.openWindow({0, 0, 400, 300});
    // Cancelling after the window opened but before advance drops the queued events, so the count
    // stays at the earlier seven.
    watching.subscription.cancel();
    desktop.advance(0);
    EXPECT_EQ(watching.events.size(), 7u);
}

TEST(SimulatedDesktop, ClosedAndVanishedWindowsReadAsGone) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto closed = app.openWindow({0, 0, 400, 300});
    auto vanished = app.openWindow({0, 0, 400, 300});
    Watching watching(desktop, app);

    // Close and vanish are two ways a window can end; the first delivered event is the destroy of
    // the closed window, and both must afterwards read as gone.
    closed.close();
    vanished.vanish();
    desktop.advance(0);

    ASSERT_FALSE(watching.events.empty());
    EXPECT_EQ(watching.events[0], (WindowEvent{WindowEventKind::destroyed, closed.handle()}));
    for (const auto& window : {closed, vanished}) {
        const auto read = desktop.platform().windows.read(window.handle());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), WindowError::gone);
        // rawValue exposes the numeric code behind gone, and the test pins it exactly.
        EXPECT_EQ(rawValue(read.error()), -25202);
    }
    // Neither ended window stays in the list, so the application reports none.
    EXPECT_TRUE(desktop.platform().windows.windowsOf(app.pid())->empty());
}

using Parts = std::vector<FramePart>;
// Short names so the cases below read as sequences of parts.
constexpr auto position = FramePart::position;
constexpr auto size = FramePart::size;

// One table row: current is the frame the application reports (nullopt when unknown), target is
// the requested frame, and expected lists the parts to set, in order.
struct FramePartsCase {
    const char* name;
    std::optional<Rect> current;
    Rect target;
    Parts expected;
};

class FrameParts : public testing::TestWithParam<FramePartsCase> {};

// An application that takes position and size apart is given only what changes, in an order
// that never overshoots.
TEST_P(FrameParts, OnlyWhatChangesInAnOrderThatNeverOvershoots) {
    const auto& c = GetParam();
    // frameParts takes the target first and the current frame second.
    EXPECT_EQ(simulated::frameParts(c.target, c.current), c.expected);
}

// With no current frame all three steps are sent. A difference of up to one point counts as no
// change, so 600 to 600.5 or 601 and 100 to 100.5 or 101 drop that part. A pure shrink sets size
// then position and a pure grow sets position then size; a width kept with a smaller height still
// counts as a shrink. When one dimension grows and the other shrinks, size is set both before and
// after the move.
INSTANTIATE_TEST_SUITE_P(
    SimulatedDesktop, FrameParts,
    testing::Values(FramePartsCase{"unknownCurrent", std::nullopt, {100, 100, 600, 400}, {size, position, size}},
                    FramePartsCase{"moveWithSubpointResize", Rect{100, 100, 600, 400}, {130, 100, 600.5, 400}, {position}},
                    FramePartsCase{"sizeOffByExactlyOnePoint", Rect{100, 100, 600, 400}, {0, 0, 601, 399}, {position}},
                    FramePartsCase{"resizeInPlace", Rect{100, 100, 600, 400}, {100.5, 101, 300, 200}, {size}},
                    FramePartsCase{"shrinkElsewhere", Rect{100, 100, 600, 400}, {300, 200, 500, 350}, {size, position}},
                    FramePartsCase{"growElsewhere", Rect{100, 100, 600, 400}, {0, 0, 700, 450}, {position, size}},
                    FramePartsCase{"widerButShorter", Rect{100, 100, 600, 400}, {0, 0, 700, 350}, {size, position, size}},
                    FramePartsCase{"shrinkOneDimensionOnly", Rect{100, 100, 600, 400}, {0, 0, 600, 300}, {size, position}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedDesktop, FrameRequestsAreRecordedAndShapedByTheApplication) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    // minimumSize {500, 0} and maximumSize {0, 700}: the test expects a zero to leave that
    // dimension unconstrained, so a 300 by 900 request becomes 500 by 700.
    auto window = app.openWindow({0, 0, 800, 600}).minimumSize({500, 0}).maximumSize({0, 700});
    auto other = app.openWindow({0, 0, 800, 600});
    auto& windows = desktop.platform().windows;

    windows.setFrame(window.handle(), {20, 30, 300, 900});
    EXPECT_EQ(window.frame(), (Rect{20, 30, 500, 700}));
    // From 800 by 600 to 300 by 900 the width shrinks while the height grows, so the mixed order
    // size, position, size is applied.
    EXPECT_EQ(window.appliedParts(), (Parts{size, position, size}));
    // The desktop records each request as sent, unshaped and per window; the other window has no
    // writes.
    EXPECT_EQ(desktop.writes(), (std::vector<FrameWrite>{{window.number(), {20, 30, 300, 900}, 0}}));
    EXPECT_TRUE(other.frameWrites().empty());

    // A NaN width makes the frame inexpressible, yet the write is still recorded, which is why
    // three writes are counted below.
    windows.setFrame(window.handle(), {0, 0, std::nan(""), 400});
    EXPECT_EQ(window.frame(), (Rect{20, 30, 500, 700})) << "a frame that cannot be expressed changes nothing";

    // While the application is busy the write is recorded but the window does not move, so the
    // origin stays at 20, 30.
    app.busy();
    windows.setFrame(window.handle(), {100, 100, 500, 700});
    EXPECT_EQ(window.frame().origin, (Point{20, 30}));
    EXPECT_EQ(window.frameWrites().size(), 3u);
}

// Like a terminal under a window manager: whole cells over a base, never below the minimum,
// whether the program or the user sizes it.
TEST(SimulatedDesktop, AWindowWithResizeIncrementsTakesWholeSteps) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.terminal", "Terminal");
    // Increments {6, 13} over base {4, 4}, with a minimum width of 103.
    auto window = app.openWindow({0, 0, 604, 394}).resizeIncrements({6, 13}, {4, 4}).minimumSize({103, 0});
    auto& windows = desktop.platform().windows;

    // Each dimension becomes base plus whole steps, rounded down: width (628 - 4) / 6 = 104
    // exactly gives 628; height (513 - 4) / 13 is about 39.2, giving 39 * 13 + 4 = 511.
    windows.setFrame(window.handle(), {0, 0, 628, 513});
    EXPECT_EQ(window.frame().size, (Size{628, 511}));
    // Width 99 is under the minimum 103, and (103 - 4) / 6 = 16.5 rounds up to 17 steps, 17 * 6 +
    // 4 = 106. Height 40 has no minimum: (40 - 4) / 13 is about 2.8, which rounds down to 2 * 13 +
    // 4 = 30.
    windows.setFrame(window.handle(), {0, 0, 99, 40});
    EXPECT_EQ(window.frame().size, (Size{106, 30})) << "up to the first whole step over the minimum";
    // The user path snaps the same way: 700.5 gives 116 * 6 + 4 = 700 and 400 gives 30 * 13 + 4 =
    // 394, while the origin is taken as asked.
    window.setFrameByUser({10, 10, 700.5, 400});
    EXPECT_EQ(window.frame(), (Rect{10, 10, 700, 394}));
}

TEST(SimulatedDesktop, AnApplicationThatMovesItsWindowBackUndoesEachBurstOfWrites) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    // The write lands at once and the window returns to its earlier frame 0.05 seconds later; with
    // a count of 1, the later burst below is left alone.
    auto window = app.openWindow({0, 0, 800, 600}).movesBackAfterWrites(1, 0.05);
    auto& windows = desktop.platform().windows;

    windows.setFrame(window.handle(), {10, 10, 400, 300});
    EXPECT_EQ(window.frame(), (Rect{10, 10, 400, 300}));
    desktop.advance(0.05);
    EXPECT_EQ(window.frame(), (Rect{0, 0, 800, 600}));

    windows.setFrame(window.handle(), {10, 10, 800, 600});
    desktop.advance(1);
    EXPECT_EQ(window.frame(), (Rect{10, 10, 800, 600})); // no more undoing
}

// A window manager that is behind carries out a frame late and in halves; while it does,
// reads show the frame on its way and say that it is.
TEST(SimulatedDesktop, ASlowWindowManagerAppliesPositionAndSizeApartAndLate) {
    SimulatedDesktop desktop;
    // With these delays the size step lands 0.4 seconds after the request and the position 0.2
    // seconds after that.
    desktop.slowWindowManager(0.2, 0.4);
    auto window = desktop.launch("com.example.app", "Example").openWindow({0, 0, 800, 600});
    auto& windows = desktop.platform().windows;

    windows.setFrame(window.handle(), {100, 50, 400, 300});
    // Right after setFrame nothing has moved yet, but the read already reports settling.
    EXPECT_EQ(window.frame(), (Rect{0, 0, 800, 600}));
    EXPECT_TRUE(windows.read(window.handle())->settling);
    desktop.advance(0.4);
    EXPECT_EQ(window.frame(), (Rect{0, 0, 400, 300})) << "shrunk first, not yet moved";
    EXPECT_TRUE(windows.read(window.handle())->settling);
    desktop.advance(0.2);
    EXPECT_EQ(window.frame(), (Rect{100, 50, 400, 300}));
    EXPECT_FALSE(windows.read(window.handle())->settling);

    // The third argument false keeps the delays, but reads do not report settling.
    desktop.slowWindowManager(0.2, 0.4, false);
    windows.setFrame(window.handle(), {0, 0, 800, 600});
    EXPECT_FALSE(windows.read(window.handle())->settling) << "a backend that cannot tell";
}

TEST(SimulatedDesktop, ObserversAreRefusedForTheFirstAttempts) {
    SimulatedDesktop desktop;
    // refuseObservers(2) makes the first two observe calls time out; the third succeeds, and all
    // three count as attempts.
    auto app = desktop.launch("com.example.app", "Example").refuseObservers(2);
    auto& windows = desktop.platform().windows;
    EXPECT_EQ(windows.observe(app.pid(), {}).error(), WindowError::timedOut);
    EXPECT_EQ(windows.observe(app.pid(), {}).error(), WindowError::timedOut);
    EXPECT_TRUE(windows.observe(app.pid(), {}).ok());
    EXPECT_EQ(app.observerAttempts(), 3);
}

TEST(SimulatedDesktop, FailingAndSlowReads) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    // failReads makes reads of this window time out until restoreReads.
    auto window = app.openWindow({0, 0, 800, 600}).failReads();
    auto& windows = desktop.platform().windows;
    EXPECT_EQ(windows.read(window.handle()).error(), WindowError::timedOut);
    window.restoreReads();
    EXPECT_TRUE(windows.read(window.handle()).ok());

    // An unresponsive application makes calls wait out their timeout on the virtual clock, so the
    // waits can be read from now().
    app.unresponsive();
    EXPECT_EQ(windows.read(window.handle()).error(), WindowError::timedOut);
    EXPECT_DOUBLE_EQ(desktop.now(), 1.0) << "a window call waits a second for its answer";
    EXPECT_EQ(windows.windowsOf(app.pid()).error(), WindowError::timedOut);
    EXPECT_DOUBLE_EQ(desktop.now(), 1.5) << "an application call half a second";

    // Losing trust is reported as noAccess rather than a timeout, even for this unresponsive
    // application.
    desktop.setTrusted(false);
    EXPECT_EQ(windows.windowsOf(app.pid()).error(), WindowError::noAccess);
}

TEST(SimulatedDesktop, WorkspaceReportsApplicationsAndTheirEvents) {
    SimulatedDesktop desktop;
    auto& workspace = desktop.platform().workspace;
    // Each subscription records its label, plus the pid when the notification names an
    // application; the space change names none.
    std::vector<std::string> events;
    std::vector<Subscription> subscriptions;
    for (auto [notification, label] : std::vector<std::pair<WorkspaceNotification, std::string>>{
             {WorkspaceNotification::didLaunchApplication, "launch"},
             {WorkspaceNotification::didTerminateApplication, "terminate"},
             {WorkspaceNotification::didActivateApplication, "activate"},
             {WorkspaceNotification::didHideApplication, "hide"},
             {WorkspaceNotification::didUnhideApplication, "unhide"},
             {WorkspaceNotification::activeSpaceDidChange, "space"}}) {
        subscriptions.push_back(workspace.observe(notification, [&events, label](const auto& app) {
            events.push_back(label + (app ? " " + std::to_string(app->pid) : ""));
        }));
    }

    // The third argument fixes the pid at 7 so the labels can be compared exactly.
    auto app = desktop.launch("com.example.app", "Example", 7);
    app.activate().hide().unhide();
    desktop.switchToSpace(2);
    app.terminate();
    // The six events are compared after this advance, in the order the actions were taken.
    desktop.advance(0);

    EXPECT_EQ(events, (std::vector<std::string>{"launch 7", "activate 7", "hide 7", "unhide 7", "space",
                                                "terminate 7"}));
    // After terminating, pid 7 is unknown and only the desktop's own application is still running.
    EXPECT_FALSE(workspace.application(7));
    ASSERT_EQ(workspace.runningApplications().size(), 1u);
    EXPECT_EQ(workspace.runningApplications()[0].bundleIdentifier, workspace.ownBundleIdentifier());

    // Dropping the subscriptions ends delivery, so the later launch adds no seventh event.
    subscriptions.clear();
    desktop.launch("com.example.other", "Other");
    desktop.advance(0);
    EXPECT_EQ(events.size(), 6u);
}

TEST(SimulatedDesktop, WindowsOnOtherSpacesLeaveTheApplicationsWindowList) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto here = app.openWindow({0, 0, 400, 300});
    // moveToSpace puts a window on another space; showOnAllSpaces keeps one in the list whichever
    // space is current.
    auto there = app.openWindow({0, 0, 400, 300}).moveToSpace(2);
    auto everywhere = app.openWindow({0, 0, 400, 300}).moveToSpace(3).showOnAllSpaces();

    auto list = [&] { return desktop.platform().windows.windowsOf(app.pid()).value(); };
    // The list keeps the order the windows were opened and holds the current space's windows plus
    // the one shown on all spaces.
    EXPECT_EQ(list(), (std::vector<WindowHandle>{here.handle(), everywhere.handle()}));
    desktop.switchToSpace(2);
    EXPECT_EQ(list(), (std::vector<WindowHandle>{there.handle(), everywhere.handle()}));
}

TEST(SimulatedDesktop, ChildProcessesExitWithTheScriptedStatusOnTheMainLoop) {
    SimulatedDesktop desktop;
    auto& processes = desktop.platform().processes;
    std::vector<int> statuses;
    // spawnSelf returns an empty result when the spawn starts; the child's status arrives through
    // the callback later.
    EXPECT_FALSE(processes.spawnSelf({"--check-trust"}, [&](int status) { statuses.push_back(status); }));
    // The first child's status, 1, is delivered during the 0.05 second advance, after trust was
    // withdrawn.
    desktop.setTrusted(false);
    desktop.advance(0.05);
    // scriptChildren(3, 0.2) makes the next child exit with status 3 after 0.2 seconds.
    desktop.scriptChildren(3, 0.2);
    processes.spawnSelf({"--check-trust"}, [&](int status) { statuses.push_back(status); });
    desktop.advance(0.2);
    // A failing spawn returns the scripted message at once, its callback does not run even after a
    // full second, and it is still counted among the three spawns.
    desktop.failSpawns("no such file");
    auto failed = processes.spawnSelf({"--check-trust"}, [&](int status) { statuses.push_back(status); });
    desktop.advance(1);

    EXPECT_EQ(statuses, (std::vector<int>{1, 3}));
    EXPECT_EQ(failed, (SpawnError{"no such file"}));
    EXPECT_EQ(desktop.spawns().size(), 3u);
}

} // namespace
} // namespace sashwright
