#include "Platforms/Simulated/SimulatedDesktop.h"

#include "Platform/AXNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sashwright {
namespace {

struct Delivery {
    AXUIElement element;
    std::string name;
};

// Observes one application the way the window observer does.
struct Watching {
    std::shared_ptr<AXObserver> observer;
    std::vector<Delivery> deliveries;

    Watching(SimulatedDesktop& desktop, SimulatedApp app) {
        auto created = desktop.platform().accessibility.createObserver(
            app.pid(), [this](const AXUIElement& e, const std::string& n) {
                deliveries.push_back({e, n});
            });
        observer = *created.value();
        for (auto name : {ax::windowCreated, ax::focusedWindowChanged, ax::windowMoved, ax::windowResized}) {
            EXPECT_EQ(observer->addNotification(app.element(), name), AXError::success);
        }
        observer->attachToMainRunLoop();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& d : deliveries) {
            result.push_back(d.name);
        }
        return result;
    }
};

AXResult<AXAttributeValue> read(const AXUIElement& element, std::string_view attribute) {
    return element.copyAttributeValue(attribute);
}

TEST(SimulatedDesktop, ElementsAreEqualByWhatTheyNameNotByHandle) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto first = app.openWindow({0, 0, 400, 300});
    auto second = app.openWindow({10, 10, 400, 300});

    auto windows = read(app.element(), ax::windows);
    auto listed = windows.value()->as<std::vector<AXUIElement>>();
    ASSERT_NE(listed, nullptr);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_NE((*listed)[0].backend(), first.element().backend());
    EXPECT_EQ((*listed)[0], first.element());
    EXPECT_EQ((*listed)[1], second.element());
    EXPECT_NE((*listed)[0], (*listed)[1]);
    EXPECT_EQ(std::hash<AXUIElement>{}((*listed)[0]), std::hash<AXUIElement>{}(first.element()));
    EXPECT_NE(app.element(), first.element());
    EXPECT_EQ(*first.element().pid().value(), app.pid());
}

TEST(SimulatedDesktop, NotificationsArriveOnTheMainLoopOnlyForRegisteredAndAttachedObservers) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    Watching watching(desktop, app);

    auto window = app.openWindow({0, 0, 400, 300});
    EXPECT_TRUE(watching.deliveries.empty());
    desktop.advance(0);
    ASSERT_EQ(watching.names(), (std::vector<std::string>{"AXWindowCreated", "AXFocusedWindowChanged"}));
    EXPECT_EQ(watching.deliveries[0].element, window.element());

    watching.observer->detachFromMainRunLoop();
    window.setFrameByUser({50, 0, 400, 300});
    desktop.advance(0);
    EXPECT_EQ(watching.deliveries.size(), 2u);

    // Destruction is reported only to those who asked about that window.
    watching.observer->attachToMainRunLoop();
    window.close();
    desktop.advance(0);
    EXPECT_EQ(watching.deliveries.size(), 2u);
}

TEST(SimulatedDesktop, ClosedAndVanishedWindowsReadAsInvalidElements) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto closed = app.openWindow({0, 0, 400, 300});
    auto vanished = app.openWindow({0, 0, 400, 300});

    std::vector<std::string> seen;
    auto watched = desktop.platform().accessibility.createObserver(
        app.pid(), [&](const AXUIElement&, const std::string& name) { seen.push_back(name); });
    auto destroyedWatcher = *watched.value();
    EXPECT_EQ(destroyedWatcher->addNotification(closed.element(), ax::elementDestroyed), AXError::success);
    EXPECT_EQ(destroyedWatcher->addNotification(vanished.element(), ax::elementDestroyed), AXError::success);
    destroyedWatcher->attachToMainRunLoop();

    closed.close();
    vanished.vanish();
    desktop.advance(0);

    EXPECT_EQ(seen, (std::vector<std::string>{"AXUIElementDestroyed"}));
    for (const auto& window : {closed, vanished}) {
        EXPECT_EQ(read(window.element(), ax::role).error(), AXError::invalidUIElement);
        EXPECT_EQ(rawValue(read(window.element(), ax::role).error()), -25202);
    }
    EXPECT_TRUE(read(app.element(), ax::windows).value()->as<std::vector<AXUIElement>>()->empty());
}

TEST(SimulatedDesktop, WritesAreRecordedAndShapedByTheApplication) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto window = app.openWindow({0, 0, 800, 600}).minimumSize({500, 0}).maximumSize({0, 700});

    window.element().setAttributeValue(ax::size, Size{300, 900});
    window.element().setAttributeValue(ax::position, Point{20, 30});
    EXPECT_EQ(window.frame(), (Rect{20, 30, 500, 700}));
    EXPECT_EQ(window.writtenAttributes(), (std::vector<std::string>{"AXSize", "AXPosition"}));
    EXPECT_EQ(desktop.writes()[0], (AXWrite{window.number(), "AXSize", Size{300, 900}, 0}));

    app.busy();
    window.element().setAttributeValue(ax::position, Point{100, 100});
    EXPECT_EQ(window.frame().origin, (Point{20, 30}));
    EXPECT_EQ(window.writtenAttributes().size(), 3u);
}

// Like a terminal under a window manager: whole cells over a base, never below the minimum,
// whether the program or the user sizes it.
TEST(SimulatedDesktop, AWindowWithResizeIncrementsTakesWholeSteps) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.terminal", "Terminal");
    auto window = app.openWindow({0, 0, 604, 394}).resizeIncrements({6, 13}, {4, 4}).minimumSize({103, 0});

    window.element().setAttributeValue(ax::size, Size{628, 513});
    EXPECT_EQ(window.frame().size, (Size{628, 511}));
    window.element().setAttributeValue(ax::size, Size{99, 40});
    EXPECT_EQ(window.frame().size, (Size{106, 30})) << "up to the first whole step over the minimum";
    window.setFrameByUser({10, 10, 700.5, 400});
    EXPECT_EQ(window.frame(), (Rect{10, 10, 700, 394}));
}

TEST(SimulatedDesktop, AnApplicationThatMovesItsWindowBackUndoesEachBurstOfWrites) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto window = app.openWindow({0, 0, 800, 600}).movesBackAfterWrites(1, 0.05);

    window.element().setAttributeValue(ax::size, Size{400, 300});
    window.element().setAttributeValue(ax::position, Point{10, 10});
    EXPECT_EQ(window.frame(), (Rect{10, 10, 400, 300}));
    desktop.advance(0.05);
    EXPECT_EQ(window.frame(), (Rect{0, 0, 800, 600}));

    window.element().setAttributeValue(ax::position, Point{10, 10});
    desktop.advance(1);
    EXPECT_EQ(window.frame(), (Rect{10, 10, 800, 600})); // no more undoing
}

TEST(SimulatedDesktop, ObserversAreRefusedForTheFirstAttempts) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example").refuseObservers(2);
    auto& accessibility = desktop.platform().accessibility;
    EXPECT_EQ(accessibility.createObserver(app.pid(), {}).error(), AXError::cannotComplete);
    EXPECT_EQ(accessibility.createObserver(app.pid(), {}).error(), AXError::cannotComplete);
    EXPECT_TRUE(accessibility.createObserver(app.pid(), {}).ok());
    EXPECT_EQ(app.observerAttempts(), 3);
}

TEST(SimulatedDesktop, FailingAndSlowReads) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto window = app.openWindow({0, 0, 800, 600}).failReads(ax::size);
    EXPECT_TRUE(read(window.element(), ax::position).ok());
    EXPECT_EQ(read(window.element(), ax::size).error(), AXError::cannotComplete);

    app.unresponsive();
    auto element = window.element();
    element.setMessagingTimeout(1.0);
    EXPECT_EQ(read(element, ax::position).error(), AXError::cannotComplete);
    EXPECT_DOUBLE_EQ(desktop.now(), 1.0);

    desktop.setTrusted(false);
    EXPECT_EQ(read(app.element(), ax::windows).error(), AXError::apiDisabled);
}

TEST(SimulatedDesktop, WorkspaceReportsApplicationsAndTheirEvents) {
    SimulatedDesktop desktop;
    auto& workspace = desktop.platform().workspace;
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

    auto app = desktop.launch("com.example.app", "Example", 7);
    app.activate().hide().unhide();
    desktop.switchToSpace(2);
    app.terminate();
    desktop.advance(0);

    EXPECT_EQ(events, (std::vector<std::string>{"launch 7", "activate 7", "hide 7", "unhide 7", "space",
                                                "terminate 7"}));
    EXPECT_FALSE(workspace.application(7));
    ASSERT_EQ(workspace.runningApplications().size(), 1u);
    EXPECT_EQ(workspace.runningApplications()[0].bundleIdentifier, workspace.ownBundleIdentifier());

    subscriptions.clear();
    desktop.launch("com.example.other", "Other");
    desktop.advance(0);
    EXPECT_EQ(events.size(), 6u);
}

TEST(SimulatedDesktop, WindowsOnOtherSpacesLeaveTheApplicationsWindowList) {
    SimulatedDesktop desktop;
    auto app = desktop.launch("com.example.app", "Example");
    auto here = app.openWindow({0, 0, 400, 300});
    auto there = app.openWindow({0, 0, 400, 300}).moveToSpace(2);
    auto everywhere = app.openWindow({0, 0, 400, 300}).moveToSpace(3).showOnAllSpaces();

    auto list = [&] { return *read(app.element(), ax::windows).value()->as<std::vector<AXUIElement>>(); };
    EXPECT_EQ(list(), (std::vector<AXUIElement>{here.element(), everywhere.element()}));
    desktop.switchToSpace(2);
    EXPECT_EQ(list(), (std::vector<AXUIElement>{there.element(), everywhere.element()}));
}

TEST(SimulatedDesktop, ChildProcessesExitWithTheScriptedStatusOnTheMainLoop) {
    SimulatedDesktop desktop;
    auto& processes = desktop.platform().processes;
    std::vector<int> statuses;
    EXPECT_FALSE(processes.spawnSelf({"--check-trust"}, [&](int status) { statuses.push_back(status); }));
    desktop.setTrusted(false);
    desktop.advance(0.05);
    desktop.scriptChildren(3, 0.2);
    processes.spawnSelf({"--check-trust"}, [&](int status) { statuses.push_back(status); });
    desktop.advance(0.2);
    desktop.failSpawns("no such file");
    auto failed = processes.spawnSelf({"--check-trust"}, [&](int status) { statuses.push_back(status); });
    desktop.advance(1);

    EXPECT_EQ(statuses, (std::vector<int>{1, 3}));
    EXPECT_EQ(failed, (SpawnError{"no such file"}));
    EXPECT_EQ(desktop.spawns().size(), 3u);
}

} // namespace
} // namespace sashwright
