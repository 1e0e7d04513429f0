#pragma once

#include "Platform/Log.h"
#include "Platform/Platform.h"
#include "Platform/ProcessID.h"
#include "Platform/RunLoop.h"
#include "Platform/Subscription.h"
#include "Platform/WeakOwner.h"
#include "Platform/WindowAccess.h"
#include "Platform/Workspace.h"
#include "SashwrightApp/ManagedApps.h"
#include "SashwrightApp/WindowRegistry.h"
#include "SashwrightCore/Geometry.h"
#include "SashwrightCore/Identifiers.h"
#include "SashwrightCore/TilingEvent.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sashwright {

// The program's eyes: watches the running applications, observes the windows of every
// managed one, registers their standard windows and reports what it
// sees as tiling events (a window opened, closed, focused), plus user moves and resizes of
// tiled windows.
//
// A window is read once when it is first seen, and that one read decides whether it is
// registered and whether it is tiled.
//
// Notifications alone miss things, so it also reads each application's window list three
// times after attaching, re-checks every window on a 2-second repair timer, rejoins the
// windows of an application that is shown again and re-reads everything after a Space
// change. Windows that leave the tiling together come back in the order they had.
//
// Main thread only. Not copyable or movable: delayed tasks, the repair timer and the
// platform's notification handlers refer to it and do nothing once it is gone.
class WindowObserver {
public:
    static constexpr double attachRetryInterval = 0.25;
    static constexpr int attachAttempts = 9;
    static constexpr double reconcileInterval = 2.0;

    WindowObserver(ManagedApps managedApps, WindowRegistry& registry, const Platform& platform);
    ~WindowObserver();
    WindowObserver(const WindowObserver&) = delete;
    WindowObserver& operator=(const WindowObserver&) = delete;

    // Set by the tiling session right after creation; until then they answer neutrally.
    // The display a window frame belongs to.
    std::function<std::optional<DisplayID>(const Rect&)> displayFor = [](const Rect&) {
        return std::optional<DisplayID>();
    };
    // Learned size limits of the process's application.
    std::function<std::optional<Size>(ProcessID)> minimumFor = [](ProcessID) {
        return std::optional<Size>();
    };
    std::function<std::optional<Size>(ProcessID)> maximumFor = [](ProcessID) {
        return std::optional<Size>();
    };
    // Whether the process's application is excluded from tiling (its windows float).
    std::function<bool(ProcessID)> isExcluded = [](ProcessID) { return false; };
    // Hands one batch of events to the session.
    std::function<void(const std::vector<TilingEvent>&)> emit = [](const std::vector<TilingEvent>&) {};
    // A tiled window moved (`resized` false) or was resized (true).
    std::function<void(WindowID, bool resized)> moved = [](WindowID, bool) {};
    // A tiled window was maximised (by the user: the program never maximises).
    std::function<void(WindowID)> maximized = [](WindowID) {};
    // The core's current tiling order.
    std::function<std::vector<WindowID>()> order = [] { return std::vector<WindowID>(); };
    // Called after every notification, so the active border can follow.
    std::function<void()> changed = [] {};

    // Begins observing: the workspace notifications, every managed running application,
    // the windows they already have (one batch), and the repair timer.
    void start();
    // Ends observing: every registration, observer and timer is let go. The registry is
    // left as it is.
    void stop();
    bool isRunning() const { return running_; }

    // The frontmost application's focused window, when that application is observed and
    // the window is tiled.
    std::optional<WindowID> focusedWindow();
    // The process's focused window, when it is registered and tiled.
    std::optional<WindowID> focusedWindow(ProcessID pid);
    // Whether the process's windows are observed.
    bool isObserving(ProcessID pid) const { return observers_.count(pid) != 0; }

    const ManagedApps& managedApps() const { return managedApps_; }
    // Each window's remembered position in the tiling order.
    const std::map<WindowID, int>& ranks() const { return ranks_; }

    // A window the user works with: a standard window with at least one of the minimise,
    // zoom and full-screen buttons. Unreadable means no.
    static bool isStandard(const WindowRead& read);
    // Standard, not minimised, not full screen, and its application is not hidden.
    bool isTileable(const WindowRead& read, ProcessID pid);

    // The repair pass: finds windows gone, minimised, full screen or hidden without a
    // notification, and windows that appeared without one. The repair timer runs it every
    // two seconds; benchmarks run it directly.
    void reconcile();

    // The events of the pairs, sorted by the remembered rank of their window (windows
    // without one last), ties by window identifier.
    static std::vector<TilingEvent> inOrder(std::vector<std::pair<WindowID, TilingEvent>> events,
                                            const std::map<WindowID, int>& ranks);

private:
    using Alive = WeakOwner<WindowObserver>;

    // Workspace notifications.
    void subscribe(WorkspaceNotification notification, std::function<void(ProcessID, bool managed)> handler);
    void activated(ProcessID pid);

    void attach(ProcessID pid, int attempt);
    void discover(ProcessID pid);
    // Registers a standard window of an observed process, judged on `read`.
    std::optional<WindowID> watch(WindowHandle window, ProcessID pid, const WindowRead& read);
    // The single place where a window becomes tiled; the first form reads the window.
    std::optional<OpenedWindow> opening(WindowID id, WindowHandle window);
    std::optional<OpenedWindow> opening(WindowID id, const WindowRead& read);
    void handle(ProcessID pid, const WindowEvent& event);
    void act(ProcessID pid, const WindowEvent& event);
    void windowCreated(ProcessID pid, WindowHandle window);
    void destroyed(WindowID id);
    void restore(WindowID id, WindowHandle window);
    // Full screen, maximised or hidden came or went.
    void stateChanged(ProcessID pid, WindowID id, WindowHandle window);
    void appTerminated(ProcessID pid);

    void appHidden(ProcessID pid);
    void appShown(ProcessID pid);
    void rejoinShown(ProcessID pid);
    void spaceChanged();
    void resyncSpace();
    // What one application's window list says after a Space change.
    struct SpaceChange {
        std::vector<TilingEvent> left;
        std::vector<std::pair<WindowID, TilingEvent>> joined;
        std::vector<TilingEvent> focus;
    };
    void followSpace(ProcessID pid, SpaceChange& change);
    std::vector<std::pair<WindowID, TilingEvent>>
    rejoinQuietly(ProcessID pid, const std::unordered_map<WindowHandle, const WindowRead*>& readOf);
    void rememberOrder();

    // Runs `action` after `seconds` if the observer still exists and is running.
    void after(double seconds, std::function<void()> action);
    // The observer behind a callback's token, or null once it is gone.
    // Emits and answers whether the observer outlived the session's handling of it.
    bool send(const std::vector<TilingEvent>& events);
    std::vector<ProcessID> observedPids() const;
    // The registered windows of every observed process (only the tiled ones, if asked).
    std::vector<std::pair<ProcessID, WindowRegistry::Window>> observedWindows(bool tiledOnly) const;
    // One read of each, all asked for together.
    std::vector<WindowRead> readAll(const std::vector<std::pair<ProcessID, WindowRegistry::Window>>& windows);

    ManagedApps managedApps_;
    WindowRegistry& registry_;
    RunLoop& runLoop_;
    WindowAccess& windows_;
    Workspace& workspace_;
    Logger log_;
    std::map<WindowID, int> ranks_;
    // What each observed process's windows do, while the subscription lasts.
    std::map<ProcessID, Subscription> observers_;
    std::vector<Subscription> workspaceTokens_;
    std::shared_ptr<Timer> reconcileTimer_;
    // Delayed tasks not yet run; cancelled on stop so a stopped observer leaves nothing
    // scheduled.
    std::vector<std::shared_ptr<Timer>> pending_;
    bool running_ = false;
    std::optional<std::vector<OpenedWindow>> found_;
    // Callbacks and tasks hold this weakly; it dies with the observer.
    OwnerToken<WindowObserver> self_;
};

} // namespace sashwright
