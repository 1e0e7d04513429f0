#include "SashwrightApp/WindowObserver.h"

#include "Platform/AXNames.h"
#include "SashwrightApp/AXElement.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

namespace sashwright {

namespace {

// The notifications asked for on an application once "AXWindowCreated" is in place.
constexpr std::array<std::string_view, 4> applicationNotifications{
    ax::focusedWindowChanged, ax::windowMiniaturized, ax::windowMoved, ax::windowResized};

constexpr std::array<std::string_view, 5> windowNotifications{ax::elementDestroyed, ax::windowMiniaturized,
                                                              ax::windowDeminiaturized, ax::windowMoved,
                                                              ax::windowResized};

// Delays after attaching at which the window list is read again: applications often show
// their first window a moment after they accept an observer.
constexpr std::array<double, 2> rediscoveryDelays{0.5, 1.5};
// Applications shown again put their windows back over several run-loop turns.
constexpr std::array<double, 2> rejoinDelays{0.1, 0.6};
// So do Spaces that become active.
constexpr std::array<double, 2> resyncDelays{0.5, 1.5};
// A restored window reports its new state late; the second try normally finds it tiled.
constexpr std::array<double, 2> restoreDelays{0.1, 0.6};

std::string count(std::size_t n) {
    return std::to_string(static_cast<long>(n));
}

std::int64_t millisecondsSince(double start, double now) {
    const double span = now - start;
    if (!(span > 0)) {
        return 0;
    }
    return std::llround(span * 1e9) / 1'000'000;
}

bool contains(const std::vector<AXUIElement>& list, const AXUIElement& element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

} // namespace

WindowObserver::WindowObserver(ManagedApps managedApps, WindowRegistry& registry, const Platform& platform)
    : managedApps_(std::move(managedApps)), registry_(registry), runLoop_(platform.runLoop),
      accessibility_(platform.accessibility), workspace_(platform.workspace),
      log_(platform.log, "com.brindlecove.strakel", "observer"),
      self_(std::make_shared<WindowObserver*>(this)) {}

WindowObserver::~WindowObserver() {
    stop();
}

// MARK: Lifecycle

void WindowObserver::start() {
    if (running_) {
        return;
    }
    running_ = true;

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
    const Alive alive = self_;
    // A Space change names no application.
    auto spaceHandler = [alive](const std::optional<RunningApplication>&) {
        auto* self = living(alive);
        if (self == nullptr) {
            return;
        }
        self->spaceChanged();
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
        if (app.bundleIdentifier && managedApps_.includes(app, own)) {
            included.push_back(app.pid);
            attach(app.pid, 0);
        }
    }
    auto collected = std::move(*found_);
    found_.reset();

    if (!collected.empty()) {
        log_.log("found " + count(collected.size()) + " window(s) at start");
        std::vector<TilingEvent> events{TilingEvent::windowsOpened(std::move(collected))};
        for (auto pid : included) {
            if (auto focused = focusedWindow(pid)) {
                events.push_back(TilingEvent::windowFocused(*focused));
            }
        }
        if (!send(events)) {
            return;
        }
    }

    reconcileTimer_ = runLoop_.scheduleRepeating(reconcileInterval, [alive] {
        if (auto* self = living(alive)) {
            self->reconcile();
        }
    });
}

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
    for (auto& [pid, observed] : observers_) {
        observed.observer->detachFromMainRunLoop();
    }
    observers_.clear();
}

WindowObserver* WindowObserver::living(const Alive& alive) {
    // The token is released at once: only the observer itself keeps it alive, so whether
    // it expired says whether the observer was destroyed by what was called.
    auto token = alive.lock();
    return token ? *token : nullptr;
}

void WindowObserver::subscribe(WorkspaceNotification notification,
                               std::function<void(ProcessID, bool managed)> handler) {
    const Alive alive = self_;
    workspaceTokens_.push_back(workspace_.observe(
        notification, [alive, handler = std::move(handler)](const std::optional<RunningApplication>& app) {
            auto* self = living(alive);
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
    if (!isObserving(pid)) {
        auto application = accessibility_.applicationElement(pid);
        application.setMessagingTimeout(observedTimeout);
        const Alive alive = self_;
        auto created = accessibility_.createObserver(
            pid, [alive](const AXUIElement& element, const std::string& notification) {
                if (auto* self = living(alive)) {
                    self->handle(notification, element);
                }
            });
        // Without "AXWindowCreated" new windows would go unseen until the next repair
        // pass, so that one registration decides whether the application is observed.
        const bool accepted =
            created.ok() &&
            (*created.value())->addNotification(application, ax::windowCreated) == AXError::success;
        if (!accepted) {
            if (attempt + 1 >= attachAttempts) {
                log_.error("could not observe pid " + std::to_string(pid));
            } else {
                after(attachRetryInterval, [this, pid, attempt] { attach(pid, attempt + 1); });
            }
            return;
        }
        const auto& observer = *created.value();
        for (auto name : applicationNotifications) {
            observer->addNotification(application, name);
        }
        observer->attachToMainRunLoop();
        observers_.emplace(pid, Observed{observer, application});
    }

    discover(pid);
    for (auto delay : rediscoveryDelays) {
        after(delay, [this, pid] { discover(pid); });
    }
}

void WindowObserver::discover(ProcessID pid) {
    if (!running_ || !isObserving(pid)) {
        return;
    }
    const auto windows = AXElement(shortLivedApplication(pid)).elements(ax::windows);
    std::vector<OpenedWindow> collected;
    for (const auto& window : windows) {
        if (registry_.id(window)) {
            continue;
        }
        if (auto id = watch(window, pid)) {
            if (auto opened = opening(*id, window)) {
                collected.push_back(std::move(*opened));
            }
        }
    }
    if (found_) {
        found_->insert(found_->end(), collected.begin(), collected.end());
        return;
    }
    std::vector<TilingEvent> events;
    events.reserve(collected.size() + 1);
    for (auto& window : collected) {
        events.push_back(TilingEvent::windowOpened(std::move(window)));
    }
    if (auto focused = focusedWindow(pid)) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

std::optional<WindowID> WindowObserver::watch(const AXUIElement& window, ProcessID pid) {
    if (registry_.id(window) || !isStandard(window)) {
        return std::nullopt;
    }
    auto observed = observers_.find(pid);
    if (observed == observers_.end()) {
        return std::nullopt;
    }
    for (auto name : windowNotifications) {
        observed->second.observer->addNotification(window, name);
    }
    window.setMessagingTimeout(observedTimeout);
    return registry_.registerElement(window, pid);
}

std::optional<OpenedWindow> WindowObserver::opening(WindowID id, const AXUIElement& window) {
    if (!running_ || registry_.isTiled(id)) {
        return std::nullopt;
    }
    const auto pid = registry_.pid(id);
    if (!pid || !isTileable(window, *pid)) {
        return std::nullopt;
    }
    const auto frame = AXElement(window).frame();
    if (!frame) {
        return std::nullopt;
    }
    auto display = displayFor(*frame);
    if (!display) {
        return std::nullopt;
    }

    registry_.setTiled(id, true);
    OpenedWindow opened;
    opened.id = id;
    opened.minimumSize = minimumFor(*pid);
    opened.maximumSize = maximumFor(*pid);
    opened.frame = frame;
    opened.excluded = isExcluded(*pid);
    log_.log("tiling " + toString(id) + " on " + toString(*display));
    opened.display = std::move(*display);
    return opened;
}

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

std::optional<WindowID> WindowObserver::focusedWindow(ProcessID pid) {
    auto element = AXElement(shortLivedApplication(pid)).element(ax::focusedWindow);
    if (!element) {
        return std::nullopt;
    }
    auto id = registry_.id(*element);
    if (!id || !registry_.isTiled(*id)) {
        return std::nullopt;
    }
    return id;
}

// MARK: Notifications

void WindowObserver::handle(const std::string& name, const AXUIElement& element) {
    if (!running_) {
        return;
    }
    const Alive alive = self_;
    act(name, element);
    if (!alive.expired()) {
        changed();
    }
}

void WindowObserver::act(const std::string& name, const AXUIElement& element) {
    if (name == ax::windowCreated) {
        windowCreated(element);
        return;
    }
    const auto id = registry_.id(element);
    if (!id) {
        return;
    }
    const bool tiled = registry_.isTiled(*id);
    if (name == ax::elementDestroyed) {
        destroyed(*id);
    } else if (name == ax::windowMiniaturized && tiled) {
        registry_.setTiled(*id, false);
        log_.log("minimized " + toString(*id));
        send({TilingEvent::windowClosed(*id)});
    } else if (name == ax::windowDeminiaturized) {
        for (auto delay : restoreDelays) {
            after(delay, [this, id = *id, element] { restore(id, element); });
        }
    } else if (name == ax::focusedWindowChanged && tiled) {
        send({TilingEvent::windowFocused(*id)});
    } else if ((name == ax::windowMoved || name == ax::windowResized) && tiled) {
        moved(*id, name == ax::windowResized);
    }
}

void WindowObserver::windowCreated(const AXUIElement& element) {
    const auto pid = element.pid();
    if (!pid.ok()) {
        return;
    }
    const auto id = watch(element, *pid.value());
    auto opened = id ? opening(*id, element) : std::nullopt;
    if (!opened) {
        return;
    }
    std::vector<TilingEvent> events{TilingEvent::windowOpened(std::move(*opened))};
    if (auto focused = focusedWindow(*pid.value())) {
        events.push_back(TilingEvent::windowFocused(*focused));
    }
    send(events);
}

void WindowObserver::destroyed(WindowID id) {
    log_.log("closed " + toString(id));
    ranks_.erase(id);
    const bool wasTiled = registry_.isTiled(id);
    registry_.remove(id);
    if (wasTiled) {
        send({TilingEvent::windowClosed(id)});
    }
}

void WindowObserver::restore(WindowID id, const AXUIElement& element) {
    auto opened = opening(id, element);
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
    if (auto observed = observers_.find(pid); observed != observers_.end()) {
        observed->second.observer->detachFromMainRunLoop();
        observers_.erase(observed);
    }
    // Identifiers are never reused, so the ranks of the process's untiled windows would
    // only linger; they go with the rest.
    for (const auto& window : registry_.windows(pid)) {
        ranks_.erase(window.id);
    }
    std::vector<TilingEvent> events;
    for (auto id : registry_.removeAll(pid)) {
        events.push_back(TilingEvent::windowClosed(id));
    }
    send(events);
}

// MARK: Tileability

bool WindowObserver::isStandard(const AXUIElement& window) {
    const AXElement element(window);
    if (element.string(ax::role) != ax::windowRole ||
        element.string(ax::subrole) != ax::standardWindowSubrole) {
        return false;
    }
    // Dialogs, sheets and tool panels have none of the three title-bar buttons.
    return element.element(ax::minimizeButton) || element.element(ax::zoomButton) ||
           element.element(ax::fullScreenButton);
}

bool WindowObserver::isTileable(const AXUIElement& window, ProcessID pid) {
    if (!isStandard(window)) {
        return false;
    }
    const AXElement element(window);
    if (element.boolean(ax::minimized) == true || element.boolean(ax::fullScreen) == true) {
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
    rejoinShown(pid);
    for (auto delay : rejoinDelays) {
        after(delay, [this, pid] { rejoinShown(pid); });
    }
}

void WindowObserver::rejoinShown(ProcessID pid) {
    if (!running_ || !isObserving(pid)) {
        return;
    }
    const auto list = AXElement(accessibility_.applicationElement(pid)).elements(ax::windows);
    std::vector<std::pair<WindowID, TilingEvent>> joined;
    for (const auto& window : registry_.windows(pid)) {
        auto listed = std::find(list.begin(), list.end(), window.element);
        if (listed == list.end()) {
            continue;
        }
        if (auto opened = opening(window.id, *listed)) {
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
    for (auto pid : observedPids()) {
        for (const auto& window : registry_.windows(pid)) {
            if (registry_.isTiled(window.id) && !isTileable(window.element, pid)) {
                registry_.setTiled(window.id, false);
                closed.push_back(TilingEvent::windowClosed(window.id));
            }
        }
    }
    if (!send(closed) || !running_) {
        return;
    }

    SpaceChange change;
    for (auto pid : observedPids()) {
        followSpace(pid, change);
    }
    auto& [left, joined, focus] = change;
    if (closed.empty() && left.empty() && joined.empty()) {
        return;
    }

    log_.log("space changed: " + count(closed.size()) + " full screen or minimized, " + count(left.size()) +
             " left on another Space, " + count(joined.size()) + " joined, read in " +
             std::to_string(static_cast<long long>(millisecondsSince(started, runLoop_.now()))) + " ms");
    auto events = std::move(left);
    for (auto& event : inOrder(std::move(joined), ranks_)) {
        events.push_back(std::move(event));
    }
    events.insert(events.end(), focus.begin(), focus.end());
    send(events);
}

void WindowObserver::followSpace(ProcessID pid, SpaceChange& change) {
    // The list holds the windows of the active Space only.
    const auto list = AXElement(accessibility_.applicationElement(pid)).elements(ax::windows);
    for (const auto& element : list) {
        if (!registry_.id(element)) {
            watch(element, pid);
        }
    }
    for (const auto& window : registry_.windows(pid)) {
        auto listed = std::find(list.begin(), list.end(), window.element);
        if (listed == list.end()) {
            if (registry_.isTiled(window.id)) {
                registry_.setTiled(window.id, false);
                change.left.push_back(TilingEvent::windowClosed(window.id));
            }
        } else if (!registry_.isTiled(window.id)) {
            if (auto opened = opening(window.id, *listed)) {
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
    std::vector<TilingEvent> events;
    std::vector<std::pair<WindowID, TilingEvent>> back;
    for (auto pid : observedPids()) {
        for (const auto& window : registry_.windows(pid)) {
            const auto role = window.element.copyAttributeValue(ax::role);
            if (!role.ok() && role.error() == AXError::invalidUIElement) {
                log_.log("reconcile: " + toString(window.id) + " closed without a destroyed notification");
                ranks_.erase(window.id);
                const bool wasTiled = registry_.isTiled(window.id);
                registry_.remove(window.id);
                if (wasTiled) {
                    events.push_back(TilingEvent::windowClosed(window.id));
                }
            } else if (registry_.isTiled(window.id) && !isTileable(window.element, pid)) {
                log_.log("reconcile: " + toString(window.id) +
                         " minimized, full screen or hidden without a notification");
                registry_.setTiled(window.id, false);
                events.push_back(TilingEvent::windowClosed(window.id));
            }
        }
        for (auto& pair : rejoinQuietly(pid)) {
            back.push_back(std::move(pair));
        }
    }
    for (auto& event : inOrder(std::move(back), ranks_)) {
        events.push_back(std::move(event));
    }
    if (!send(events)) {
        return;
    }

    for (auto pid : observedPids()) {
        discover(pid);
    }
}

std::vector<std::pair<WindowID, TilingEvent>> WindowObserver::rejoinQuietly(ProcessID pid) {
    // A window that left the tiling comes back through a notification, an unhide or a
    // Space change. Some changes bring none of these: leaving full screen where full
    // screen is not a Space of its own, a restore whose notification was lost, or a read
    // that failed only for a moment. Without this the window would stay untiled for good.
    std::vector<std::pair<WindowID, TilingEvent>> joined;
    const auto windows = registry_.windows(pid);
    const bool anyUntiled = std::any_of(windows.begin(), windows.end(),
                                        [&](const auto& window) { return !registry_.isTiled(window.id); });
    auto app = workspace_.application(pid);
    if (!anyUntiled || (app && app->isHidden)) {
        return joined;
    }
    // Only windows of the active Space may come back.
    const auto list = AXElement(accessibility_.applicationElement(pid)).elements(ax::windows);
    for (const auto& window : windows) {
        if (registry_.isTiled(window.id) || !contains(list, window.element)) {
            continue;
        }
        if (auto opened = opening(window.id, window.element)) {
            log_.log("reconcile: " + toString(window.id) + " tileable again without a notification");
            joined.emplace_back(window.id, TilingEvent::windowOpened(std::move(*opened)));
        }
    }
    return joined;
}

// MARK: Order

void WindowObserver::rememberOrder() {
    const auto current = order();
    for (std::size_t index = 0; index < current.size(); ++index) {
        ranks_[current[index]] = static_cast<int>(index);
    }
}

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
    std::erase_if(pending_, [](const auto& task) { return !task->isValid(); });
    const Alive alive = self_;
    pending_.push_back(runLoop_.scheduleAfter(seconds, [alive, action = std::move(action)] {
        auto* self = living(alive);
        if (self != nullptr && self->running_) {
            action();
        }
    }));
}

bool WindowObserver::send(const std::vector<TilingEvent>& events) {
    const Alive alive = self_;
    emit(events);
    return !alive.expired();
}

std::vector<ProcessID> WindowObserver::observedPids() const {
    std::vector<ProcessID> pids;
    for (const auto& [pid, observed] : observers_) {
        pids.push_back(pid);
    }
    return pids;
}

AXUIElement WindowObserver::shortLivedApplication(ProcessID pid) const {
    auto application = accessibility_.applicationElement(pid);
    application.setMessagingTimeout(shortTimeout);
    return application;
}

} // namespace sashwright
