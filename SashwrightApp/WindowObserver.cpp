/*
 * Watches the windows of managed applications and reports their changes as batches of TilingEvent,
 * keeping the registry's tiled flag in step with what each window shows. start subscribes to
 * workspace notifications, attaches an observer to each running managed application, and sends the
 * windows found as one opening batch before starting a repeating reconcile pass. Per-process
 * window events go through handle and act, and the hide, show, Space and restore paths retry after
 * fixed delays. ranks_ remembers each window's place in the order so that windows taken out
 * together come back in that order. Every callback holds a weak handle and checks it after
 * sending, because the observer may no longer exist once its events are emitted.
 */
#include "SashwrightApp/WindowObserver.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <span>
#include <unordered_map>

namespace sashwright {

namespace {

// Delays after attaching at which the window list is read again: applications often show
// their first window a moment after they accept an observer.
constexpr std::array<double, 2> rediscoveryDelays{0.5, 1.5};
// Applications shown again put their windows back over several run-loop turns.
constexpr std::array<double, 2> rejoinDelays{0.1, 0.6};
// So do Spaces that become active.
constexpr std::array<double, 2> resyncDelays{0.5, 1.5};
// A restored window reports its new state late; the second try normally finds it tiled.
constexpr std::array<double, 2> restoreDelays{0.1, 0.6};

// Decimal text of a count, used in log lines.
std::string count(std::size_t n) {
    return std::to_string(static_cast<long>(n));
}

// Whole milliseconds from start to now, rounded to the nanosecond and then truncated: a span of
// 0.0123456 s gives llround(12345600) / 1000000 = 12.
std::int64_t millisecondsSince(double start, double now) {
    const double span = now - start;
    // Written as a negation so that a NaN span also gives 0, along with zero and negative spans.
    if (!(span > 0)) {
        return 0;
    }
    return std::llround(span * 1e9) / 1'000'000;
}

// Linear search, run over one application's window list.
bool contains(const std::vector<WindowHandle>& list, WindowHandle window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}

} // namespace

WindowObserver::WindowObserver(ManagedApps managedApps, WindowRegistry& registry, const Platform& platform)
    : managedApps_(std::move(managedApps)), registry_(registry), runLoop_(platform.runLoop),
      windows_(platform.windows), workspace_(platform.workspace),
      log_(platform.log, "com.brindlecove.strakel", "observer"), self_(this) {}

// Stopping here invalidates the timer and pending tasks and drops the observers, so none of them
// can call into a destroyed object.
WindowObserver::~WindowObserver() {
    stop();
}

// MARK: Lifecycle

void WindowObserver::start() {
    // A second start does nothing, so the subscriptions are never doubled.
    if (running_) {
        return;
    }
    running_ = true;

    // Only launches the managed set includes are attached, starting at attempt 0.
    subscribe(WorkspaceNotification::didLaunchApplication, [this](ProcessID pid, bool managed) {
        if (managed) {
            attach(pid, 0);
        }
    });
    subscribe(WorkspaceNotification::didTerminateApplication,
              [this](ProcessID pid, bool) { appTerminated(pid); });
    subscribe(WorkspaceNotification::didActivateApplication, [this](ProcessID pid, bool) { activated(pid); });
    subscribe(WorkspaceNotification::didHideApplication, [this](ProcessID pid, bool) { appHidden(pid); });
    subscribe(WorkspaceNotification::didUnhideApplication, [this](ProcessID pid, bool) { appShown(pid); });
    // The Space notification is subscribed directly rather than through subscribe, because that
    // wrapper ignores notifications that name no application.
    const Alive alive = self_.weak();
    // A Space change names no application.
    auto spaceHandler = [alive](const std::optional<RunningApplication>&) {
        auto* self = alive.get();
        if (self == nullptr) {
            return;
        }
        self->spaceChanged();
        // spaceChanged may emit events that destroy the observer, so changed runs only if it still
        // exists.
        if (!alive.expired()) {
            self->changed();
        }
    };
    workspaceTokens_.push_back(
        workspace_.observe(WorkspaceNotification::activeSpaceDidChange, std::move(spaceHandler)));

    // Windows that already exist are reported as one batch, so the first layout is
    // computed once for all of them instead of re-flowing after every window.
    found_.emplace();
    std::vector<ProcessID> included;
    const auto own = workspace_.ownBundleIdentifier();
    for (const auto& app : workspace_.runningApplications()) {
        // Applications without a bundle identifier are skipped.
        if (app.bundleIdentifier && managedApps_.includes(app, own)) {
            included.push_back(app.pid);
            attach(app.pid, 0);
        }
    }
    // found_ is cleared before sending, so the delayed rediscoveries and every later discover send
    // their own events instead of adding to this batch.
    auto collected = std::move(*found_);
    found_.reset();

    if (!collected.empty()) {
        log_.log("found " + count(collected.size()) + " window(s) at start");
        std::vector<TilingEvent> events{TilingEvent::windowsOpened(std::move(collected))};
        // Focus events follow the opening batch, one for each included application whose focused
        // window is registered and tiled.
        for (auto pid : included) {
            if (auto focused = focusedWindow(pid)) {
                events.push_back(TilingEvent::windowFocused(*focused));
            }
        }
        // If the observer was destroyed while this batch was emitted, the reconcile timer is never
        // scheduled. With no windows found, the timer is still started.
        if (!send(events)) {
            return;
        }
    }

    // The timer holds only the weak handle, so a tick after destruction does nothing.
    reconcileTimer_ = runLoop_.scheduleRepeating(reconcileInterval, [alive] {
        if (auto* self = alive.get()) {
            self->reconcile();
        }
    });
}

// Registrations, tiled flags and ranks_ are kept. Clearing observers_ makes isObserving false for
// every pid, which stops the discovery and rejoin paths.
void WindowObserver::stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    found_.reset();
    if (reconcileTimer_) {
        reconcileTimer_->invalidate();
        reconcileTimer_.reset();
    }
    for (auto& task : pending_) {
        task->invalidate();
    }
    pending_.clear();
    workspaceTokens_.clear();
    observers_.clear();
}

// Each notification computes whether its application is managed at the moment it arrives. After
// the handler runs, changed is called if the observer still exists.
void WindowObserver::subscribe(WorkspaceNotification notification,
                               std::function<void(ProcessID, bool managed)> handler) {
    const Alive alive = self_.weak();
    workspaceTokens_.push_back(workspace_.observe(
        notification, [alive, handler = std::move(handler)](const std::optional<RunningApplication>& app) {
            auto* self = alive.get();
            // A notification that names no application tells nothing.
            if (self == nullptr || !app) {
                return;
            }
            handler(app->pid, self->managedApps_.includes(*app, self->workspace_.ownBundleIdentifier()));
            if (!alive.expired()) {
                self->changed();
            }
        }));
}

// For an observed application this sends its focused window, or an empty batch when none is tiled.
void WindowObserver::activated(ProcessID pid) {
    if (!running_ || !isObserving(pid)) {
        return;
    }
    std::vector<TilingEvent> events;
    if (auto focused = focusedWindow(pid)) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

// MARK: Attaching and discovery

void WindowObserver::attach(ProcessID pid, int attempt) {
    if (!running_) {
        return;
    }
    // An observer is installed only once per pid. A pid that is already observed goes straight to
    // discovery.
    if (!isObserving(pid)) {
        const Alive alive = self_.weak();
        auto observed = windows_.observe(pid, [alive, pid](const WindowEvent& event) {
            if (auto* self = alive.get()) {
                self->handle(pid, event);
            }
        });
        // Without it new windows would go unseen until the next repair pass, so an
        // application that refuses (it may still be starting) is asked again.
        if (!observed) {
            // attempt counts from 0, so attachAttempts tries are made in all, attachRetryInterval
            // apart, before the error is logged.
            if (attempt + 1 >= attachAttempts) {
                log_.error("could not observe pid " + std::to_string(pid));
            } else {
                after(attachRetryInterval, [this, pid, attempt] { attach(pid, attempt + 1); });
            }
            return;
        }
        observers_.emplace(pid, std::move(*observed));
    }

    // The window list is read now and again after each rediscovery delay. Repeats are harmless
    // because only unregistered windows are read.
    discover(pid);
    for (auto delay : rediscoveryDelays) {
        after(delay, [this, pid] { discover(pid); });
    }
}

void WindowObserver::discover(ProcessID pid) {
    if (!running_ || !isObserving(pid)) {
        return;
    }
    // An application whose list cannot be read counts as having no windows.
    const auto listed = windows_.windowsOf(pid).value_or({});
    // Only windows not yet registered are read, all at once, and each read serves both
    // the registration and the opening.
    std::vector<WindowHandle> unknown;
    for (const auto window : listed) {
        if (!registry_.id(window)) {
            unknown.push_back(window);
        }
    }
    // The reads are index-aligned with unknown.
    const auto reads = windows_.read(std::span<const WindowHandle>(unknown));
    std::vector<OpenedWindow> collected;
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        // watch registers only standard windows, and opening can still refuse them (minimized,
        // full screen, hidden, or on no display). Such windows stay registered but untiled.
        if (auto id = watch(unknown[i], pid, reads[i])) {
            if (auto opened = opening(*id, reads[i])) {
                collected.push_back(std::move(*opened));
            }
        }
    }
    // While start is collecting, windows go into its single batch instead of being sent.
    if (found_) {
        found_->insert(found_->end(), collected.begin(), collected.end());
        return;
    }
    std::vector<TilingEvent> events;
    events.reserve(collected.size() + 1);
    for (auto& window : collected) {
        events.push_back(TilingEvent::windowOpened(std::move(window)));
    }
    // A focus event is appended even when nothing opened, so the current focus is reported on
    // every discovery.
    if (auto focused = focusedWindow(pid)) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

// Yields an id only for a window newly registered here. An already registered window gives none,
// so callers cannot open the same window twice through this path.
std::optional<WindowID> WindowObserver::watch(WindowHandle window, ProcessID pid, const WindowRead& read) {
    // Its application's observer tells of the window's changes once it is registered.
    if (registry_.id(window) || !isStandard(read) || !isObserving(pid)) {
        return std::nullopt;
    }
    return registry_.registerWindow(window, pid);
}

// Both checks run before the read, so tiled windows cost no read.
std::optional<OpenedWindow> WindowObserver::opening(WindowID id, WindowHandle window) {
    if (!running_ || registry_.isTiled(id)) {
        return std::nullopt;
    }
    return opening(id, windows_.read(window));
}

// Marks the window tiled before returning. Later calls for it then give nothing, which makes the
// repeated delayed tries idempotent. The caller has to send the returned opening.
std::optional<OpenedWindow> WindowObserver::opening(WindowID id, const WindowRead& read) {
    if (!running_ || registry_.isTiled(id)) {
        return std::nullopt;
    }
    const auto pid = registry_.pid(id);
    if (!pid || !isTileable(read, *pid)) {
        return std::nullopt;
    }
    const Rect frame = read->frame;
    // A window whose frame lies on no display is not tiled and stays untiled.
    auto display = displayFor(frame);
    if (!display) {
        return std::nullopt;
    }

    registry_.setTiled(id, true);
    OpenedWindow opened;
    opened.id = id;
    // A minimum the window states itself holds from its first placement: the layout makes
    // room for it at once instead of learning it from a refused frame.
    opened.minimumSize = minimumFor(*pid);
    if (read->hints.minimum) {
        // The window's own minimum hint is merged with the minimum configured for its application.
        opened.minimumSize = read->hints.minimum->merged(opened.minimumSize);
    }
    opened.maximumSize = maximumFor(*pid);
    opened.frame = frame;
    opened.excluded = isExcluded(*pid);
    log_.log("tiling " + toString(id) + " on " + toString(*display));
    opened.display = std::move(*display);
    return opened;
}

// The focused window of the frontmost application, only if that application is observed and the
// window is registered and tiled.
std::optional<WindowID> WindowObserver::focusedWindow() {
    if (!running_) {
        return std::nullopt;
    }
    auto frontmost = workspace_.frontmostApplication();
    if (!frontmost || !isObserving(frontmost->pid)) {
        return std::nullopt;
    }
    return focusedWindow(frontmost->pid);
}

// Does not check isObserving, so callers check the pid first.
std::optional<WindowID> WindowObserver::focusedWindow(ProcessID pid) {
    auto window = windows_.focusedWindow(pid);
    if (!window) {
        return std::nullopt;
    }
    auto id = registry_.id(*window);
    if (!id || !registry_.isTiled(*id)) {
        return std::nullopt;
    }
    return id;
}

// MARK: Notifications

void WindowObserver::handle(ProcessID pid, const WindowEvent& event) {
    if (!running_) {
        return;
    }
    // act may emit events that destroy the observer, so changed is called only if it still exists.
    const Alive alive = self_.weak();
    act(pid, event);
    if (!alive.expired()) {
        changed();
    }
}

void WindowObserver::act(ProcessID pid, const WindowEvent& event) {
    // Created comes before the registry lookup because the new window is not registered yet. Any
    // other event for an unregistered window is dropped.
    if (event.kind == WindowEventKind::created) {
        windowCreated(pid, event.window);
        return;
    }
    const auto id = registry_.id(event.window);
    if (!id) {
        return;
    }
    const bool tiled = registry_.isTiled(*id);
    switch (event.kind) {
    case WindowEventKind::destroyed:
        destroyed(*id);
        break;
    case WindowEventKind::minimized:
        if (tiled) {
            registry_.setTiled(*id, false);
            log_.log("minimized " + toString(*id));
            send({TilingEvent::windowClosed(*id)});
        }
        break;
    // Two tries, at 0.1 s and 0.6 s. Once one succeeds, the window is tiled and the other gives
    // nothing.
    case WindowEventKind::restored:
        for (auto delay : restoreDelays) {
            after(delay, [this, id = *id, window = event.window] { restore(id, window); });
        }
        break;
    case WindowEventKind::focusChanged:
        if (tiled) {
            send({TilingEvent::windowFocused(*id)});
        }
        break;
    case WindowEventKind::moved:
    case WindowEventKind::resized:
        if (tiled) {
            moved(*id, event.kind == WindowEventKind::resized);
        }
        break;
    // Handled whether or not the window is tiled, since a change of state can also bring a window
    // back.
    case WindowEventKind::stateChanged:
        stateChanged(pid, *id, event.window);
        break;
    case WindowEventKind::created:
        break;
    }
}

// A tiled window leaves when it is no longer tileable and is otherwise checked for maximizing. An
// untiled window rejoins if it is listed on the active Space.
void WindowObserver::stateChanged(ProcessID pid, WindowID id, WindowHandle window) {
    const auto read = windows_.read(window);
    if (!read) {
        return; // a window that is gone says so with its own notification
    }
    if (registry_.isTiled(id)) {
        if (!isTileable(read, pid)) {
            // It comes back to its place in the order when it leaves that state.
            rememberOrder();
            registry_.setTiled(id, false);
            log_.log((read->fullScreen ? "full screen " : "minimized ") + toString(id));
            send({TilingEvent::windowClosed(id)});
        } else if (read->maximized) {
            maximized(id);
        }
        return;
    }
    // Back from full screen (or from hiding): only a window of the active Space rejoins.
    if (!contains(windows_.windowsOf(pid).value_or({}), window)) {
        return;
    }
    // Reuses this read rather than reading the window a second time.
    auto opened = opening(id, read);
    if (!opened) {
        return;
    }
    log_.log("back from full screen " + toString(id));
    std::vector<std::pair<WindowID, TilingEvent>> joined;
    joined.emplace_back(id, TilingEvent::windowOpened(std::move(*opened)));
    auto events = inOrder(std::move(joined), ranks_);
    if (auto focused = focusedWindow(pid)) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

void WindowObserver::windowCreated(ProcessID pid, WindowHandle window) {
    // One read serves both the registration and the opening.
    const auto read = windows_.read(window);
    const auto id = watch(window, pid, read);
    auto opened = id ? opening(*id, read) : std::nullopt;
    if (!opened) {
        return;
    }
    std::vector<TilingEvent> events{TilingEvent::windowOpened(std::move(*opened))};
    if (auto focused = focusedWindow(pid)) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

void WindowObserver::destroyed(WindowID id) {
    log_.log("closed " + toString(id));
    ranks_.erase(id);
    // The tiled flag is read before remove, which forgets the window.
    const bool wasTiled = registry_.isTiled(id);
    registry_.remove(id);
    if (wasTiled) {
        send({TilingEvent::windowClosed(id)});
    }
}

// Reads the window afresh, since its restored state arrives late.
void WindowObserver::restore(WindowID id, WindowHandle window) {
    auto opened = opening(id, window);
    if (!opened) {
        return;
    }
    log_.log("restored " + toString(id));
    std::vector<TilingEvent> events{TilingEvent::windowOpened(std::move(*opened))};
    if (auto pid = registry_.pid(id)) {
        if (auto focused = focusedWindow(*pid)) {
            events.push_back(TilingEvent::windowFocused(*focused));
        }
    }
    send(events);
}

void WindowObserver::appTerminated(ProcessID pid) {
    // With the observer gone, the pid no longer counts as observed.
    observers_.erase(pid);
    // Identifiers are never reused, so the ranks of the process's untiled windows would
    // only linger; they go with the rest.
    for (const auto& window : registry_.windows(pid)) {
        // This has to run before removeAll, after which the registry lists no windows for the pid.
        ranks_.erase(window.id);
    }
    std::vector<TilingEvent> events;
    // Each id that removeAll returns gets a close event.
    for (auto id : registry_.removeAll(pid)) {
        events.push_back(TilingEvent::windowClosed(id));
    }
    send(events);
}

// MARK: Tileability

bool WindowObserver::isStandard(const WindowRead& read) {
    // Dialogs, sheets and tool panels have none of the three title-bar buttons.
    return read && read->isStandard();
}

// A failed read counts as not tileable. An application the workspace no longer knows counts as not
// hidden.
bool WindowObserver::isTileable(const WindowRead& read, ProcessID pid) {
    if (!isStandard(read) || read->minimized || read->fullScreen) {
        return false;
    }
    auto app = workspace_.application(pid);
    return !(app && app->isHidden);
}

// MARK: Hidden applications

void WindowObserver::appHidden(ProcessID pid) {
    if (!running_ || !isObserving(pid)) {
        return;
    }
    // The order is remembered before the windows leave, so rejoinShown brings them back in it. The
    // windows stay registered and are only untiled.
    rememberOrder();
    std::vector<TilingEvent> events;
    for (const auto& window : registry_.windows(pid)) {
        if (registry_.isTiled(window.id)) {
            registry_.setTiled(window.id, false);
            events.push_back(TilingEvent::windowClosed(window.id));
        }
    }
    if (!events.empty()) {
        log_.log("hid " + count(events.size()) + " window(s)");
        send(events);
    }
}

void WindowObserver::appShown(ProcessID pid) {
    // Tries now and after each rejoin delay. Windows already tiled are skipped by opening.
    rejoinShown(pid);
    for (auto delay : rejoinDelays) {
        after(delay, [this, pid] { rejoinShown(pid); });
    }
}

void WindowObserver::rejoinShown(ProcessID pid) {
    if (!running_ || !isObserving(pid)) {
        return;
    }
    const auto list = windows_.windowsOf(pid).value_or({});
    std::vector<std::pair<WindowID, TilingEvent>> joined;
    for (const auto& window : registry_.windows(pid)) {
        // Only windows listed for the application, those of the active Space, may rejoin.
        if (!contains(list, window.window)) {
            continue;
        }
        if (auto opened = opening(window.id, window.window)) {
            joined.emplace_back(window.id, TilingEvent::windowOpened(std::move(*opened)));
        }
    }
    if (joined.empty()) {
        return;
    }
    log_.log("showed " + count(joined.size()) + " window(s)");
    auto events = inOrder(std::move(joined), ranks_);
    if (auto focused = focusedWindow(pid)) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

// MARK: Spaces

void WindowObserver::spaceChanged() {
    if (!running_) {
        return;
    }
    // Resyncs now and after 0.5 s and 1.5 s, as the Space's windows appear over several turns.
    resyncSpace();
    for (auto delay : resyncDelays) {
        after(delay, [this] { resyncSpace(); });
    }
}

void WindowObserver::resyncSpace() {
    if (!running_) {
        return;
    }
    const double started = runLoop_.now();
    rememberOrder();

    // Windows taken full screen or minimised on the way leave first, as their own batch.
    std::vector<TilingEvent> closed;
    // Tiled windows are read in one batch, index-aligned with tiled.
    const auto tiled = observedWindows(true);
    const auto reads = readAll(tiled);
    for (std::size_t i = 0; i < tiled.size(); ++i) {
        const auto& [pid, window] = tiled[i];
        if (registry_.isTiled(window.id) && !isTileable(reads[i], pid)) {
            registry_.setTiled(window.id, false);
            closed.push_back(TilingEvent::windowClosed(window.id));
        }
    }
    // The closes are sent before following the Space, even when there are none. The pass stops if
    // the observer was destroyed or stopped during the send.
    if (!send(closed) || !running_) {
        return;
    }

    SpaceChange change;
    for (auto pid : observedPids()) {
        followSpace(pid, change);
    }
    auto& [left, joined, focus] = change;
    // Focus changes alone send nothing.
    if (closed.empty() && left.empty() && joined.empty()) {
        return;
    }

    log_.log("space changed: " + count(closed.size()) + " full screen or minimized, " + count(left.size()) +
             " left on another Space, " + count(joined.size()) + " joined, read in " +
             std::to_string(static_cast<long long>(millisecondsSince(started, runLoop_.now()))) + " ms");
    // The batch holds the windows that left, then the joined windows in remembered order, then one
    // focus event for each application that has a tiled focused window.
    auto events = std::move(left);
    for (auto& event : inOrder(std::move(joined), ranks_)) {
        events.push_back(std::move(event));
    }
    events.insert(events.end(), focus.begin(), focus.end());
    send(events);
}

void WindowObserver::followSpace(ProcessID pid, SpaceChange& change) {
    // The list holds the windows of the active Space only.
    const auto list = windows_.windowsOf(pid).value_or({});
    // Unregistered windows are registered first, so the loop below also opens them as joining
    // windows.
    for (const auto window : list) {
        if (!registry_.id(window)) {
            watch(window, pid, windows_.read(window));
        }
    }
    for (const auto& window : registry_.windows(pid)) {
        // A window no longer listed is on another Space. It is untiled but stays registered so it
        // can rejoin.
        if (!contains(list, window.window)) {
            if (registry_.isTiled(window.id)) {
                registry_.setTiled(window.id, false);
                change.left.push_back(TilingEvent::windowClosed(window.id));
            }
        } else if (!registry_.isTiled(window.id)) {
            if (auto opened = opening(window.id, window.window)) {
                change.joined.emplace_back(window.id, TilingEvent::windowOpened(std::move(*opened)));
            }
        }
    }
    if (auto focused = focusedWindow(pid)) {
        change.focus.push_back(TilingEvent::windowFocused(*focused));
    }
}

// MARK: Repair

void WindowObserver::reconcile() {
    if (!running_) {
        return;
    }
    // A pass may take several windows out at once (an application hidden without a
    // notification); they come back in their order.
    rememberOrder();
    // Every registered window is read once, all asked for together.
    const auto known = observedWindows(false);
    const auto reads = readAll(known);
    std::unordered_map<WindowHandle, const WindowRead*> readOf;
    std::vector<TilingEvent> events;
    for (std::size_t i = 0; i < known.size(); ++i) {
        const auto& [pid, window] = known[i];
        const auto& read = reads[i];
        // Only a gone error removes the window. Any other failed read of a tiled window makes it
        // not tileable below, and a later pass can bring it back.
        if (!read && read.error() == WindowError::gone) {
            log_.log("reconcile: " + toString(window.id) + " closed without a destroyed notification");
            ranks_.erase(window.id);
            const bool wasTiled = registry_.isTiled(window.id);
            registry_.remove(window.id);
            if (wasTiled) {
                events.push_back(TilingEvent::windowClosed(window.id));
            }
            continue;
        }
        // Points into reads, which outlives readOf within this pass.
        readOf.emplace(window.window, &read);
        if (registry_.isTiled(window.id) && !isTileable(read, pid)) {
            log_.log("reconcile: " + toString(window.id) +
                     " minimized, full screen or hidden without a notification");
            registry_.setTiled(window.id, false);
            events.push_back(TilingEvent::windowClosed(window.id));
        }
    }
    std::vector<std::pair<WindowID, TilingEvent>> back;
    for (auto pid : observedPids()) {
        // Reuses this pass's reads. A window untiled just above is judged on the same read and
        // stays out for this pass.
        for (auto& pair : rejoinQuietly(pid, readOf)) {
            back.push_back(std::move(pair));
        }
    }
    for (auto& event : inOrder(std::move(back), ranks_)) {
        events.push_back(std::move(event));
    }
    // Stops if the observer was destroyed during the send.
    if (!send(events)) {
        return;
    }

    for (auto pid : observedPids()) {
        // Discovery then picks up windows that appeared without a notification and sends them in
        // their own batches.
        discover(pid);
    }
}

std::vector<std::pair<WindowID, TilingEvent>>
WindowObserver::rejoinQuietly(ProcessID pid,
                              const std::unordered_map<WindowHandle, const WindowRead*>& readOf) {
    // A window that left the tiling comes back through a notification, an unhide or a
    // Space change. Some changes bring none of these: leaving full screen where full
    // screen is not a Space of its own, a restore whose notification was lost, or a read
    // that failed only for a moment. Without this the window would stay untiled for good.
    std::vector<std::pair<WindowID, TilingEvent>> joined;
    const auto windows = registry_.windows(pid);
    // Skips the window listing when every window is tiled or the application is hidden.
    const bool anyUntiled = std::any_of(windows.begin(), windows.end(),
                                        [&](const auto& window) { return !registry_.isTiled(window.id); });
    auto app = workspace_.application(pid);
    if (!anyUntiled || (app && app->isHidden)) {
        return joined;
    }
    // Only windows of the active Space may come back.
    const auto list = windows_.windowsOf(pid).value_or({});
    for (const auto& window : windows) {
        if (registry_.isTiled(window.id) || !contains(list, window.window)) {
            continue;
        }
        auto read = readOf.find(window.window);
        // Uses the read from the reconcile pass when there is one, and otherwise reads the window
        // afresh.
        auto opened =
            read != readOf.end() ? opening(window.id, *read->second) : opening(window.id, window.window);
        if (opened) {
            log_.log("reconcile: " + toString(window.id) + " tileable again without a notification");
            joined.emplace_back(window.id, TilingEvent::windowOpened(std::move(*opened)));
        }
    }
    return joined;
}

// MARK: Order

void WindowObserver::rememberOrder() {
    // Ranks are positions in the current order. Windows absent from it keep their older rank.
    const auto current = order();
    for (std::size_t index = 0; index < current.size(); ++index) {
        ranks_[current[index]] = static_cast<int>(index);
    }
}

// Unranked windows sort last, and equal ranks are broken by id. For example, ranks {A: 2, B: 0}
// with C unranked give B, A, C.
std::vector<TilingEvent> WindowObserver::inOrder(std::vector<std::pair<WindowID, TilingEvent>> events,
                                                 const std::map<WindowID, int>& ranks) {
    auto rank = [&](WindowID id) {
        auto found = ranks.find(id);
        return found == ranks.end() ? INT_MAX : found->second;
    };
    std::stable_sort(events.begin(), events.end(), [&](const auto& a, const auto& b) {
        const auto ra = rank(a.first);
        const auto rb = rank(b.first);
        return ra != rb ? ra < rb : a.first < b.first;
    });
    std::vector<TilingEvent> result;
    result.reserve(events.size());
    for (auto& [id, event] : events) {
        result.push_back(std::move(event));
    }
    return result;
}

// MARK: Helpers

void WindowObserver::after(double seconds, std::function<void()> action) {
    // Tasks that are no longer valid are dropped first, so pending_ does not grow with every
    // delay.
    std::erase_if(pending_, [](const auto& task) { return !task->isValid(); });
    const Alive alive = self_.weak();
    pending_.push_back(runLoop_.scheduleAfter(seconds, [alive, action = std::move(action)] {
        auto* self = alive.get();
        // An action runs only while the observer exists and is running, which is what makes the
        // lambdas that capture this above usable.
        if (self != nullptr && self->running_) {
            action();
        }
    }));
}

// Returns false if the observer was destroyed during emit. Callers then return at once without
// touching members.
bool WindowObserver::send(const std::vector<TilingEvent>& events) {
    const Alive alive = self_.weak();
    emit(events);
    return !alive.expired();
}

// A snapshot of the observed pids, in the map's iteration order.
std::vector<ProcessID> WindowObserver::observedPids() const {
    std::vector<ProcessID> pids;
    for (const auto& [pid, observed] : observers_) {
        pids.push_back(pid);
    }
    return pids;
}

std::vector<std::pair<ProcessID, WindowRegistry::Window>>
WindowObserver::observedWindows(bool tiledOnly) const {
    std::vector<std::pair<ProcessID, WindowRegistry::Window>> windows;
    for (auto pid : observedPids()) {
        for (const auto& window : registry_.windows(pid)) {
            if (!tiledOnly || registry_.isTiled(window.id)) {
                windows.emplace_back(pid, window);
            }
        }
    }
    return windows;
}

// All windows are read in one call, and the results are index-aligned with the input.
std::vector<WindowRead>
WindowObserver::readAll(const std::vector<std::pair<ProcessID, WindowRegistry::Window>>& windows) {
    std::vector<WindowHandle> handles;
    handles.reserve(windows.size());
    for (const auto& [pid, window] : windows) {
        handles.push_back(window.window);
    }
    return windows_.read(std::span<const WindowHandle>(handles));
}

} // namespace sashwright
