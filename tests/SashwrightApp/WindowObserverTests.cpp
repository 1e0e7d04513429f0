/*
 * Tests the window observer against the simulated desktop from the fixture. It checks which
 * running apps are managed, and which tiling-event batches reach the core at start, when an app
 * launches, on window notifications and when an app terminates. It also checks how attaching to an
 * app is retried, which window kinds are tiled, and that stopping or destroying the observer
 * cancels what it scheduled. Each test moves the desktop clock with advance() and then reads the
 * emitted batches with take() and the log with lines(). Calling take() or lines() clears what they
 * hold, so later checks see only new output. Windows appear as w1, w2… after the registry
 * identifiers, which are given out in registration order.
 */
#include "SashwrightApp/WindowObserver.h"

#include "tests/SashwrightApp/ObserverFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sashwright {
namespace {

// Two side-by-side frames, each 720 wide and 900 tall, at x 0 and x 720, so each window has a
// frame of its own that can be checked against what the core is told.
const Rect leftHalf{0, 0, 720, 900};
const Rect rightHalf{720, 0, 720, 900};

// MARK: ManagedApps

struct IncludesCase {
    // One row of the includes() table: the app gets bundleID and policy, own is passed as this
    // program's bundle ID, and included is the expected answer.
    const char* name;
    ManagedApps apps;
    std::optional<std::string> bundleID;
    ActivationPolicy policy;
    std::optional<std::string> own;
    bool included;
};

class ManagedAppsTest : public ::testing::TestWithParam<IncludesCase> {};

TEST_P(ManagedAppsTest, Includes) {
    const auto& c = GetParam();
    // Only the bundle ID and the activation policy vary between rows; the pid is 501 and the two
    // trailing flags are false in every case.
    RunningApplication app{501, c.bundleID, "App", c.policy, false, false};
    EXPECT_EQ(c.apps.includes(app, c.own), c.included);
}

const auto some = ManagedApps::only({"com.example.a", "com.example.b"});
const auto all = ManagedApps::allApps();
const std::optional<std::string> self = "com.brindlecove.strakel";

// A listed app is included whatever its policy, and the match is case-sensitive. allApps() takes
// only regular apps and leaves out the app whose bundle matches own, unless own is unknown. An app
// without a bundle ID is never included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManagedAppsTest,
    ::testing::Values(
        IncludesCase{"onlyListed", some, "com.example.a", ActivationPolicy::regular, self, true},
        IncludesCase{"onlyEvenAccessory", some, "com.example.b", ActivationPolicy::accessory, self, true},
        IncludesCase{"onlyNotListed", some, "com.example.c", ActivationPolicy::regular, self, false},
        IncludesCase{"onlyCaseMatters", some, "com.example.A", ActivationPolicy::regular, self, false},
        IncludesCase{"onlyWithoutBundle", some, std::nullopt, ActivationPolicy::regular, self, false},
        IncludesCase{"allRegular", all, "com.example.c", ActivationPolicy::regular, self, true},
        IncludesCase{"allAccessory", all, "com.example.c", ActivationPolicy::accessory, self, false},
        IncludesCase{"allProhibited", all, "com.example.c", ActivationPolicy::prohibited, self, false},
        IncludesCase{"allItself", all, "com.brindlecove.strakel", ActivationPolicy::regular, self, false},
        IncludesCase{"allOwnUnknown", all, "com.brindlecove.strakel", ActivationPolicy::regular, std::nullopt,
                     true},
        IncludesCase{"allWithoutBundle", all, std::nullopt, ActivationPolicy::regular, self, false}),
    [](const auto& info) { return std::string(info.param.name); });

// MARK: Start

TEST_F(ObserverTest, StartReportsExistingWindowsAsOneBatchWithEachAppsFocus) {
    auto a = desktop.launch("com.example.a", "A");
    auto b = desktop.launch("com.example.b", "B");
    auto c = desktop.launch("com.example.c", "C");
    auto accessory = desktop.launch("com.example.menu", "Menu");
    accessory.activationPolicy(ActivationPolicy::accessory);
    auto a1 = a.openWindow(leftHalf);
    auto b1 = b.openWindow(rightHalf);
    auto a2 = a.openWindow({100, 100, 600, 400});
    auto c1 = c.openWindow({200, 200, 600, 400});
    accessory.openWindow({300, 300, 200, 200});
    // a2 was opened after a1, but focusing a1 here makes w1 the focus that A reports at start.
    a1.focus();
    desktop.advance(0);

    start();

    // Registration follows the running-application order, then each app's window list.
    EXPECT_EQ(take(), (Batches{{"open w1 w2 w3 w4", "focus w1", "focus w3", "focus w4"}}));
    // One open event covers all four windows, followed by one focus per app: w1 for A, and w3 and
    // w4 for B and C, which have one window each. The accessory app's window is never registered.
    EXPECT_EQ(registry.id(a1.handle()), WindowID{1});
    EXPECT_EQ(registry.id(a2.handle()), WindowID{2});
    EXPECT_EQ(registry.id(b1.handle()), WindowID{3});
    EXPECT_EQ(registry.id(c1.handle()), WindowID{4});
    // start() logs one tiling line per window, then the count of windows found.
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1", "tiling w2 on display-1",
                                                 "tiling w3 on display-1", "tiling w4 on display-1",
                                                 "found 4 window(s) at start"}));
    // Only regular apps other than this program get an observer.
    EXPECT_TRUE(observer->isObserving(a.pid()));
    EXPECT_FALSE(observer->isObserving(accessory.pid()));
    EXPECT_FALSE(observer->isObserving(desktop.self().pid()));

    // What the core is told about a window: where it is and what is known of its app.
    const auto& first = std::get<OpenedWindows>(raw[0][0].value).windows[0];
    // With no limit or exclusion hooks set, the core gets a display and a frame but no size, no
    // limits and no exclusion mark.
    EXPECT_EQ(first.display, DisplayID("display-1"));
    EXPECT_EQ(first.frame, leftHalf);
    EXPECT_EQ(first.size, std::nullopt);
    EXPECT_EQ(first.minimumSize, std::nullopt);
    EXPECT_FALSE(first.excluded);
}

TEST_F(ObserverTest, TheCoreLearnsLimitsAndExclusionFromTheSession) {
    auto a = desktop.launch("com.example.a", "A");
    a.openWindow(leftHalf);
    // make() builds the observer without starting it, so the hooks can be set first. The window
    // found at start already carries their answers, which shows they are read during start().
    make();
    observer->minimumFor = [&](ProcessID pid) {
        return pid == a.pid() ? std::optional<Size>({500, 300}) : std::nullopt;
    };
    observer->maximumFor = [&](ProcessID pid) {
        return pid == a.pid() ? std::optional<Size>({900, 800}) : std::nullopt;
    };
    observer->isExcluded = [&](ProcessID pid) { return pid == a.pid(); };
    observer->start();

    const auto& opened = std::get<OpenedWindows>(raw.at(0).at(0).value).windows.at(0);
    EXPECT_EQ(opened.minimumSize, (Size{500, 300}));
    EXPECT_EQ(opened.maximumSize, (Size{900, 800}));
    EXPECT_TRUE(opened.excluded);
}

TEST_F(ObserverTest, StartWithoutWindowsEmitsNothingAndOnlyManagedAppsAreObserved) {
    auto listed = desktop.launch("com.example.a", "A");
    auto other = desktop.launch("com.example.b", "B");
    // With no windows at start there is no batch at all, not even an empty one.
    start(ManagedApps::only({"com.example.a"}));
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(observer->isObserving(listed.pid()));
    EXPECT_FALSE(observer->isObserving(other.pid()));

    // Windows of an app outside the managed set produce nothing.
    other.openWindow(leftHalf);
    desktop.advance(0.1);
    EXPECT_TRUE(take().empty());
}

// MARK: Launch and attachment

TEST_F(ObserverTest, AnAppLaunchingWithTwoWindowsGetsBothOpenedThenFocused) {
    start();
    auto app = desktop.launch("com.example.a", "A");
    auto first = app.openWindow(leftHalf);
    auto second = app.openWindow(rightHalf);
    desktop.advance(0);

    // Each window of a newly launched app gets its own open event, followed by a single focus on
    // the window opened last.
    EXPECT_EQ(take(), (Batches{{"open w1", "open w2", "focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1", "tiling w2 on display-1"}));

    // The later readings find nothing new; each still reports the focused window.
    desktop.advance(0.5);
    EXPECT_EQ(take(), (Batches{{"focus w2"}}));
    desktop.advance(1.0);
    EXPECT_EQ(take(), (Batches{{"focus w2"}}));
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(isTiled(first));
    EXPECT_TRUE(isTiled(second));
}

TEST_F(ObserverTest, AWindowShownAfterAttachingIsOpenedOnce) {
    start();
    auto app = desktop.launch("com.example.a", "A");
    desktop.advance(0);
    // Attaching to an app that has no windows yet still emits one empty batch.
    EXPECT_EQ(take(), (Batches{{}}));

    desktop.advance(1.0);
    auto late = app.openWindow(leftHalf);
    desktop.advance(0);
    // Created, then focused: the focus notification finds it tiled already.
    EXPECT_EQ(take(), (Batches{{}, {"open w1", "focus w1"}, {"focus w1"}}));

    // The discovery at 1.5 seconds and a repeated notification change nothing.
    desktop.advance(0.6);
    EXPECT_EQ(take(), (Batches{{"focus w1"}}));
    late.focus();
    desktop.advance(0);
    // Across creation, two focus notifications and the discovery pass, w1 is logged as tiled just
    // once.
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1"}));
}

// refusals is how many times the simulated app turns an observer down, attempts is the expected
// number of tries, and observed is whether attaching finally succeeds.
struct RefusalCase {
    int refusals;
    int attempts;
    bool observed;
};

class AttachRetryTest : public ObserverTest, public ::testing::WithParamInterface<RefusalCase> {};

// The first attempt happens at launch and each retry comes one interval later, so the clock reads
// (attempts − 1) × 0.25. For example, 3 refusals give 4 attempts, and the observer attaches at
// 0.75 s.
TEST_P(AttachRetryTest, RetriesEveryQuarterSecondAtMostNineTimes) {
    const auto c = GetParam();
    start();
    auto app = desktop.launch("com.example.a", "A");
    app.refuseObservers(c.refusals);
    app.openWindow(leftHalf);

    desktop.advance(0);
    for (int attempt = 1; attempt < c.attempts; ++attempt) {
        EXPECT_EQ(app.observerAttempts(), attempt);
        EXPECT_FALSE(observer->isObserving(app.pid()));
        desktop.advance(WindowObserver::attachRetryInterval);
    }
    EXPECT_EQ(app.observerAttempts(), c.attempts);
    EXPECT_EQ(desktop.now(), (c.attempts - 1) * 0.25);
    EXPECT_EQ(observer->isObserving(app.pid()), c.observed);
    // The repair pass at 2 seconds has nothing to report.
    std::erase(batches, Batch{});
    if (c.observed) {
        EXPECT_EQ(take(), (Batches{{"open w1", "focus w1"}}));
        EXPECT_TRUE(desktop.log().errors().empty());
    } else {
        EXPECT_TRUE(take().empty());
        EXPECT_EQ(desktop.log().errors(), (std::vector<std::string>{"could not observe pid 501"}));
    }

    // Ten more seconds bring no further attempts, and giving up is logged at most once.
    desktop.advance(10);
    EXPECT_EQ(app.observerAttempts(), c.attempts) << "no attempts after attaching or giving up";
    EXPECT_LE(desktop.log().errors().size(), 1u);
}

// With 8 refusals the ninth and last attempt still succeeds. With 9 or 20 refusals the observer
// stops after 9 attempts and logs the pid.
INSTANTIATE_TEST_SUITE_P(Refusals, AttachRetryTest,
                         ::testing::Values(RefusalCase{0, 1, true}, RefusalCase{3, 4, true},
                                           RefusalCase{8, 9, true}, RefusalCase{9, 9, false},
                                           RefusalCase{20, 9, false}));

// MARK: Which windows are tiled

struct WindowKindCase {
    // make turns a window into the kind under test; registered tells whether the observer should
    // still record such a window.
    const char* name;
    std::function<void(SimulatedWindow&)> make;
    bool registered;
};

class WindowKindTest : public ObserverTest, public ::testing::WithParamInterface<WindowKindCase> {};

TEST_P(WindowKindTest, OnlyStandardVisibleWindowsAreTiled) {
    const auto& c = GetParam();
    auto app = desktop.launch("com.example.a", "A");
    auto standard = app.openWindow(leftHalf);
    auto special = app.openWindow(rightHalf);
    // The kind is applied once before start() and once to a window created while running, so both
    // discovery paths are covered.
    c.make(special);
    standard.focus();
    desktop.advance(0);

    // At start and when created later alike.
    start();
    EXPECT_EQ(take(), (Batches{{"open w1", "focus w1"}}));
    EXPECT_EQ(isRegistered(special), c.registered);
    EXPECT_FALSE(isTiled(special));

    auto later = app.openWindow({100, 100, 500, 400});
    c.make(later);
    desktop.advance(0);
    // A special window created later emits no batch at all.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(isRegistered(later), c.registered);
    EXPECT_FALSE(isTiled(later));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WindowKindTest,
    ::testing::Values(
        WindowKindCase{"dialog", [](SimulatedWindow& w) { w.kind(WindowKind::dialog); }, false},
        WindowKindCase{"floatingPanel", [](SimulatedWindow& w) { w.kind(WindowKind::floating); }, false},
        WindowKindCase{"sheetOrOtherKind", [](SimulatedWindow& w) { w.kind(WindowKind::other); }, false},
        WindowKindCase{"noButtons", [](SimulatedWindow& w) { w.buttons(false, false, false); }, false},
        WindowKindCase{"unreadable", [](SimulatedWindow& w) { w.failReads(); }, false},
        WindowKindCase{"minimized", [](SimulatedWindow& w) { w.minimize(false); }, true},
        WindowKindCase{"fullScreen", [](SimulatedWindow& w) { w.setFullScreen(true); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct StandardCase {
    const char* name;
    std::function<void(SimulatedWindow&)> make;
    bool standard;
};

class IsStandardTest : public ObserverTest, public ::testing::WithParamInterface<StandardCase> {};

TEST_P(IsStandardTest, AnyOneButtonIsEnough) {
    auto window = desktop.launch("com.example.a", "A").openWindow(leftHalf);
    GetParam().make(window);
    // isStandard() is checked directly on the platform's reading of the window: any one of the
    // three buttons is enough, and a failed read counts as not standard.
    EXPECT_EQ(WindowObserver::isStandard(desktop.platform().windows.read(window.handle())), GetParam().standard);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, IsStandardTest,
    ::testing::Values(
        StandardCase{"all", [](SimulatedWindow&) {}, true},
        StandardCase{"minimizeOnly", [](SimulatedWindow& w) { w.buttons(true, false, false); }, true},
        StandardCase{"zoomOnly", [](SimulatedWindow& w) { w.buttons(false, true, false); }, true},
        StandardCase{"fullScreenOnly", [](SimulatedWindow& w) { w.buttons(false, false, true); }, true},
        StandardCase{"unreadable", [](SimulatedWindow& w) { w.failReads(); }, false},
        StandardCase{"none", [](SimulatedWindow& w) { w.buttons(false, false, false); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObserverTest, WindowsOfAHiddenAppAreRegisteredButNotTiled) {
    auto app = desktop.launch("com.example.a", "A");
    auto window = app.openWindow(leftHalf);
    app.hide();
    desktop.advance(0);
    start();
    // A hidden app's window is registered but emits no batch.
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(isRegistered(window));
    EXPECT_FALSE(isTiled(window));
}

// MARK: Window notifications

class RunningObserverTest : public ObserverTest {
protected:
    // Opens w1 on the left and w2 on the right, starts the observer, and waits one reconcile
    // interval. The emitted batches, the log and the change counter are then cleared, so each test
    // sees only its own effects.
    RunningObserverTest() {
        app.emplace(desktop.launch("com.example.a", "A"));
        first.emplace(app->openWindow(leftHalf));
        second.emplace(app->openWindow(rightHalf));
        desktop.advance(0);
        start();
        // Past the readings after attaching and the first repair pass: quiet until 4 s.
        desktop.advance(WindowObserver::reconcileInterval);
        take();
        lines();
        changes = 0;
    }

    std::optional<SimulatedApp> app;
    std::optional<SimulatedWindow> first;
    std::optional<SimulatedWindow> second;
};

TEST_F(RunningObserverTest, MinimiseClosesAndRestoreReopensOnce) {
    // Minimising closes the window for the core.
    first->minimize();
    desktop.advance(0);
    EXPECT_EQ(take(), (Batches{{"close w1"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"minimized w1"}));

    first->deminiaturize();
    // The restore is reported only after 0.1 s. The reopened window comes with focus on w2, which
    // still holds the focus.
    desktop.advance(0.09);
    EXPECT_TRUE(take().empty());
    desktop.advance(0.01);
    EXPECT_EQ(take(), (Batches{{"open w1", "focus w2"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"tiling w1 on display-1", "restored w1"}));

    desktop.advance(0.5);
    EXPECT_TRUE(take().empty()) << "the second restore finds it tiled";
    EXPECT_TRUE(lines().empty());
}

// w2 is minimised, and so untiled, before both windows close.
TEST_F(RunningObserverTest, DestroyingClosesTiledWindowsAndForgetsMinimisedOnesQuietly) {
    second->minimize();
    desktop.advance(0);
    take();
    lines();

    first->close();
    second->close();
    desktop.advance(0);
    // Only the tiled w1 gets a close event, but both windows are logged and both leave the
    // registry.
    EXPECT_EQ(take(), (Batches{{"close w1"}}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"closed w1", "closed w2"}));
    EXPECT_TRUE(registry.entries().empty());
}

TEST_F(RunningObserverTest, FocusMovesAndResizesOfTiledWindowsAreReported) {
    // The focus change and the activation of its app both report it.
    first->focus();
    desktop.advance(0);
    // One focus change yields two batches: one from the focus notification and one from the app's
    // activation.
    EXPECT_EQ(take(), (Batches{{"focus w1"}, {"focus w1"}}));

    first->setFrameByUser({10, 0, 720, 900});
    second->setFrameByUser({720, 0, 700, 900});
    first->minimize();
    desktop.advance(0);
    take();
    // This move comes after the minimise, so it is not recorded in moves.
    first->setFrameByUser({20, 0, 720, 900}); // not tiled any more: not reported
    desktop.advance(0);
    EXPECT_EQ(moves, (std::vector<std::pair<WindowID, bool>>{{WindowID{1}, false}, {WindowID{2}, true}}));
    // Six notifications arrive here: the focus change, the activation, two frame changes, the
    // minimise and the last frame change.
    EXPECT_EQ(changes, 6) << "after every notification, reported or not";
}

TEST_F(RunningObserverTest, ActivationReportsTheFocusedTiledWindow) {
    app->activate();
    desktop.advance(0);
    EXPECT_EQ(take(), (Batches{{"focus w2"}}));
    EXPECT_EQ(observer->focusedWindow(), WindowID{2});

    // This program itself has no observer, so activating it emits nothing and clears the focused
    // window.
    desktop.activateSelf(); // this program: never observed
    desktop.advance(0);
    EXPECT_EQ(take(), Batches{}) << "no observer, no emit at all";
    EXPECT_EQ(observer->focusedWindow(), std::nullopt);

    second->minimize();
    app->activate();
    desktop.advance(0);
    // The minimise closes w2. The activation then emits an empty batch, because the app is
    // observed but has no tiled focused window.
    EXPECT_EQ(take(), (Batches{{"close w2"}, {}})) << "an observer but no tiled focused window";
}

TEST_F(RunningObserverTest, TerminationClosesTheAppsWindowsAndDropsItsObserver) {
    second->minimize();
    desktop.advance(0);
    take();

    app->terminate();
    desktop.advance(0);
    // w2 was minimised beforehand, so only w1 is closed for the core.
    EXPECT_EQ(take(), (Batches{{"close w1"}}));
    EXPECT_TRUE(registry.entries().empty());
    EXPECT_FALSE(observer->isObserving(app->pid()));
    EXPECT_TRUE(desktop.state().observers.empty()) << "its observation is let go";

    desktop.advance(2.0);
    // Two seconds on, the repair pass emits one empty batch.
    EXPECT_EQ(take(), (Batches{{}})) << "only the repair pass, with nothing to observe";
}

// MARK: Stop

TEST_F(RunningObserverTest, StopUndoesEveryRegistration) {
    first->minimize();
    // The minimise and restore leave delayed restore work scheduled, which stop() must cancel.
    first->deminiaturize(); // leaves restore tasks pending
    desktop.advance(0);
    take();
    auto& state = desktop.state();

    observer->stop();
    EXPECT_FALSE(observer->isRunning());
    EXPECT_FALSE(observer->isObserving(app->pid()));
    // After stop(), no timer remains, every workspace handler list is empty, and no platform
    // observer is left.
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 0u) << "no timer or delayed task left";
    for (const auto& handlers : state.workspaceHandlers) {
        EXPECT_TRUE(handlers.empty());
    }
    EXPECT_TRUE(state.observers.empty());

    app->openWindow({100, 100, 500, 400});
    second->close();
    app->hide();
    desktop.switchToSpace(2);
    desktop.launch("com.example.b", "B").openWindow(leftHalf);
    desktop.advance(5);
    EXPECT_TRUE(take().empty());
    // Window events after stop() reach neither the core nor the registry, which keeps its two
    // entries.
    EXPECT_EQ(registry.entries().size(), 2u) << "the registry is left as it is";
    EXPECT_EQ(observer->focusedWindow(), std::nullopt);

    // A second start sees the world afresh.
    app->unhide();
    desktop.switchToSpace(1);
    desktop.advance(0);
    // A second start() attaches to the app again.
    observer->start();
    EXPECT_TRUE(observer->isObserving(app->pid()));
}

TEST_F(RunningObserverTest, DestroyingTheObserverCancelsWhatItScheduled) {
    first->minimize();
    first->deminiaturize();
    desktop.advance(0);
    // The reset happens while restore work is still pending. The run-loop must hold nothing
    // afterwards, and later events must not reach the destroyed observer.
    observer.reset();
    EXPECT_EQ(desktop.runLoop().scheduledCount(), 0u);
    second->close();
    desktop.advance(5);
}

TEST_F(RunningObserverTest, TheSessionMayDropTheObserverWhileHandlingABatch) {
    // The emit hook destroys the observer in the middle of handling a batch, and no further change
    // callback may run after that.
    observer->emit = [this](const std::vector<TilingEvent>&) { observer.reset(); };
    first->close();
    desktop.advance(0);
    EXPECT_FALSE(observer.has_value());
    EXPECT_EQ(changes, 0) << "nothing is called on an observer that is gone";
    desktop.advance(5);
}

} // namespace
} // namespace sashwright
